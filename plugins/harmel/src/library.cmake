# harmel_library: the scale library, the factory collection, listening data, preferences and the
# storage migration. Plain C++: no GUI and no host.
file(GLOB HARMEL_LIBRARY_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/library/*.cpp)
add_library(harmel_library STATIC ${HARMEL_LIBRARY_SOURCES})
harmel_warnings(harmel_library)
target_include_directories(harmel_library PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(harmel_library PUBLIC harmel_core velto_storage nlohmann_json::nlohmann_json)
set(HARMEL_FACTORY_JSON ${CMAKE_CURRENT_SOURCE_DIR}/resources/factory/factory.json)
harmel_embed_file(TARGET harmel_library FILE ${HARMEL_FACTORY_JSON} SYMBOL harmel_factory_json)
