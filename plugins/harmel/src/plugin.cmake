# The plug-in binary Harmel.so (CLAP and VST3 from one library) and harmel_plugin_code, the plug-in's
# own code as a static library for tests.
if(HARMEL_FUZZ OR NOT HARMEL_PLUGIN OR NOT TARGET velto_plugin OR NOT TARGET harmel_core)
  return()
endif()

set(HARMEL_PLUGIN_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/plugin)
add_library(harmel_plugin_code STATIC
  ${HARMEL_PLUGIN_DIR}/param_text.cpp
  ${HARMEL_PLUGIN_DIR}/harmel_params.cpp
  ${HARMEL_PLUGIN_DIR}/state_validation.cpp
  ${HARMEL_PLUGIN_DIR}/editor_bridge.cpp
  ${HARMEL_PLUGIN_DIR}/note_names.cpp
  ${HARMEL_PLUGIN_DIR}/harmel_plugin.cpp)
harmel_warnings(harmel_plugin_code)
target_include_directories(harmel_plugin_code PUBLIC ${HARMEL_PLUGIN_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(harmel_plugin_code PUBLIC velto_plugin harmel_core)
if(TARGET harmel_library)
  target_link_libraries(harmel_plugin_code PUBLIC harmel_library)
  target_compile_definitions(harmel_plugin_code PRIVATE HARMEL_WITH_LIBRARY=1)
endif()
# The editor is offered to hosts when the editor code (create_editor, editor_entry.hpp) is built.
set(HARMEL_HAS_EDITOR OFF)
if(TARGET harmel_editor)
  set(HARMEL_HAS_EDITOR ON)
  target_compile_definitions(harmel_plugin_code PRIVATE HARMEL_WITH_EDITOR=1)
  # The plug-in code and the editor refer to each other (create_editor <-> HarmelPlugin, HostRef): a
  # declared cycle of static libraries, which CMake repeats on every link line that uses either.
  target_link_libraries(harmel_plugin_code PUBLIC harmel_editor)
  target_link_libraries(harmel_editor PUBLIC harmel_plugin_code)
endif()

add_library(harmel_plugin MODULE ${HARMEL_PLUGIN_DIR}/entry.cpp)
harmel_warnings(harmel_plugin)
set_target_properties(harmel_plugin PROPERTIES OUTPUT_NAME Harmel PREFIX "" SUFFIX ".so"
  CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
if(HARMEL_HAS_EDITOR)
  # The editor and the plug-in code refer to each other (create_editor <-> HarmelPlugin).
  target_link_libraries(harmel_plugin PRIVATE -Wl,--start-group harmel_plugin_code harmel_editor -Wl,--end-group)
else()
  target_link_libraries(harmel_plugin PRIVATE harmel_plugin_code)
endif()
target_link_options(harmel_plugin PRIVATE
  -Wl,--exclude-libs,ALL
  -Wl,--version-script=${HARMEL_PLUGIN_DIR}/exports.map
  -Wl,--no-undefined)
set_property(TARGET harmel_plugin APPEND PROPERTY LINK_DEPENDS ${HARMEL_PLUGIN_DIR}/exports.map)
