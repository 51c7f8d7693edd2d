# harmel_editor: the editor (shell, footer, connection details, history controls) and its panels.
if(HARMEL_FUZZ OR NOT HARMEL_GUI OR NOT TARGET velto_ui)
  return()
endif()

file(GLOB_RECURSE HARMEL_EDITOR_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/editor/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/editor_model*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/editor_theme*.cpp)
add_library(harmel_editor STATIC ${HARMEL_EDITOR_SOURCES})
harmel_warnings(harmel_editor)
target_include_directories(harmel_editor PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(harmel_editor PUBLIC velto_ui harmel_core)
foreach(dependency harmel_library velto_plugin)
  if(TARGET ${dependency})
    target_link_libraries(harmel_editor PUBLIC ${dependency})
  endif()
endforeach()
# The Ubuntu Regular font, carried inside the plug-in.
harmel_embed_file(TARGET harmel_editor
  FILE ${CMAKE_SOURCE_DIR}/third_party/fonts/Ubuntu-R.ttf
  SYMBOL harmel_ubuntu_regular_ttf)
# The guide texts shown by the listening guide dialog.
harmel_embed_file(TARGET harmel_editor
  FILE ${CMAKE_CURRENT_SOURCE_DIR}/resources/guide/listening_guide.md
  SYMBOL harmel_listening_guide_md)
harmel_embed_file(TARGET harmel_editor
  FILE ${CMAKE_CURRENT_SOURCE_DIR}/resources/guide/quick_guide.md
  SYMBOL harmel_quick_guide_md)
