# qxfont.exe for Windows: its icon and version resource, and the zip of it with the README, the licence
# and the description of its JSON output (the target qxfont-zip, which `make windows` builds).

enable_language(RC)

# The icon, from the same drawing as the window's, at the sizes Explorer and the taskbar show.
find_program(QX_RSVG_CONVERT rsvg-convert REQUIRED)
set(qx_icon ${CMAKE_BINARY_DIR}/windows/qxfont.ico)
set(qx_icon_images)
set(qx_icon_pngs)
foreach(size 16 24 32 48 64 256)
  set(png ${CMAKE_BINARY_DIR}/windows/icon-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${QX_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/data/icons/app.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/data/icons/app.svg
    VERBATIM)
  list(APPEND qx_icon_images ${size}:${png})
  list(APPEND qx_icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${qx_icon}
  COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/png-to-ico.sh ${qx_icon} ${qx_icon_images}
  DEPENDS ${qx_icon_pngs} ${PROJECT_SOURCE_DIR}/scripts/png-to-ico.sh
  VERBATIM)

# The version resource Explorer shows in the file's properties, and the icon.
set(QX_RC_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
set(QX_RC_ICON ${qx_icon})
configure_file(${PROJECT_SOURCE_DIR}/cmake/qxfont.rc.in ${CMAKE_BINARY_DIR}/windows/qxfont.rc @ONLY)
target_sources(qxfont PRIVATE ${CMAKE_BINARY_DIR}/windows/qxfont.rc)
add_custom_target(qxfont-icon DEPENDS ${qx_icon})
add_dependencies(qxfont qxfont-icon)
set_source_files_properties(${CMAKE_BINARY_DIR}/windows/qxfont.rc TARGET_DIRECTORY qxfont
  PROPERTIES OBJECT_DEPENDS ${qx_icon})

# The zip: qxfont.exe with README.md, LICENSE and json.md in a folder named after the version.
set(qx_zip_name qxfont-${PROJECT_VERSION}-windows-x86_64)
set(qx_zip_dir ${CMAKE_BINARY_DIR}/windows/${qx_zip_name})
set(qx_zip ${CMAKE_BINARY_DIR}/${qx_zip_name}.zip)
add_custom_command(OUTPUT ${qx_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${qx_zip_dir} ${qx_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qx_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:qxfont> ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/json.md ${qx_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/windows
          ${CMAKE_COMMAND} -E tar cf ${qx_zip} --format=zip ${qx_zip_name}
  DEPENDS qxfont ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/json.md
  VERBATIM)
add_custom_target(qxfont-zip ALL DEPENDS ${qx_zip})
