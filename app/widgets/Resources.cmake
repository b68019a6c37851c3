# The program folder's pictures, quick-help pages and desktop files.
#
#   resources/pictures/skin/*.svg  -> <share>/Data/Skin/ (and PNG renderings of the few keys the
#                                     skin names as PNG files)
#   resources/help/<LANGUAGE>/...  -> <share>/<LANGUAGE>/...  (where the skin's HLP_ keys point)
#   resources/desktop/             -> installed into the desktop's application and metadata folders
set(_res ${PROJECT_SOURCE_DIR}/resources)
set(_skin_out ${VARNOLT_SHARE_DIR}/Data/Skin)

# A tiny renderer for the pictures that must exist as PNG files.
add_executable(varnolt_render_svg RenderSvg.cpp)
target_link_libraries(varnolt_render_svg PRIVATE Qt6::Gui Qt6::Svg)

file(GLOB _svgs CONFIGURE_DEPENDS ${_res}/pictures/skin/*.svg)
set(_picture_outputs)
foreach(svg ${_svgs})
  get_filename_component(name ${svg} NAME)
  add_custom_command(
    OUTPUT ${_skin_out}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_skin_out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${svg} ${_skin_out}/${name}
    DEPENDS ${svg}
    COMMENT "Skin picture ${name}" VERBATIM)
  list(APPEND _picture_outputs ${_skin_out}/${name})
endforeach()

# Keys the base skin names as PNG files: rendered at 1x and 2x from their SVG.
foreach(name btn_ok btn_cancel)
  add_custom_command(
    OUTPUT ${_skin_out}/${name}.png ${_skin_out}/${name}@2x.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_skin_out}
    COMMAND varnolt_render_svg ${_res}/pictures/skin/${name}.svg ${_skin_out}/${name}.png 1
    COMMAND varnolt_render_svg ${_res}/pictures/skin/${name}.svg ${_skin_out}/${name}@2x.png 2
    DEPENDS ${_res}/pictures/skin/${name}.svg varnolt_render_svg
    COMMENT "Rendering ${name}.png" VERBATIM)
  list(APPEND _picture_outputs ${_skin_out}/${name}.png ${_skin_out}/${name}@2x.png)
endforeach()

# Quick-help pages, one folder per display language.
file(GLOB_RECURSE _help_files CONFIGURE_DEPENDS RELATIVE ${_res}/help ${_res}/help/*)
foreach(rel ${_help_files})
  get_filename_component(dir ${rel} DIRECTORY)
  add_custom_command(
    OUTPUT ${VARNOLT_SHARE_DIR}/${rel}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNOLT_SHARE_DIR}/${dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_res}/help/${rel} ${VARNOLT_SHARE_DIR}/${rel}
    DEPENDS ${_res}/help/${rel}
    COMMENT "Help page ${rel}" VERBATIM)
  list(APPEND _picture_outputs ${VARNOLT_SHARE_DIR}/${rel})
  install(FILES ${_res}/help/${rel} DESTINATION ${CMAKE_INSTALL_DATADIR}/varnolt/${dir})
endforeach()

add_custom_target(varnolt_pictures ALL DEPENDS ${_picture_outputs})
# The program links the components, so building it puts the pictures in place too.
add_dependencies(varnolt_widgets varnolt_pictures)
install(DIRECTORY ${_skin_out}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/varnolt/Data/Skin)

# Desktop entry, AppStream metadata and the icon.
if(EXISTS ${_res}/desktop/varnolt.desktop)
  install(FILES ${_res}/desktop/varnolt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_res}/desktop/varnolt.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${_res}/desktop/varnolt.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
