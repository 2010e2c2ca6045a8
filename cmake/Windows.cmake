# The programs for Windows: qxfont.exe's and qxfont-editor.exe's icon and version resources, the zip of
# qxfont.exe with the README, the licence and the description of its JSON output (the target qxfont-zip),
# and the installer of both (the target qxfont-editor-installer); `make windows` builds them all.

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

# The window: a GUI program (no console opens with it) with the icon, the version resource and the
# manifest (Windows 10/11, per-monitor DPI awareness, UTF-8, long paths), Qt and its plugins linked in.
if(TARGET qxfont-editor)
  set(QX_MANIFEST_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/qxfont-editor.manifest.in
    ${CMAKE_BINARY_DIR}/windows/qxfont-editor.manifest @ONLY)
  set(QX_RC_MANIFEST ${CMAKE_BINARY_DIR}/windows/qxfont-editor.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/qxfont-editor.rc.in ${CMAKE_BINARY_DIR}/windows/qxfont-editor.rc @ONLY)
  target_sources(qxfont-editor PRIVATE ${CMAKE_BINARY_DIR}/windows/qxfont-editor.rc)
  add_dependencies(qxfont-editor qxfont-icon)
  set_source_files_properties(${CMAKE_BINARY_DIR}/windows/qxfont-editor.rc TARGET_DIRECTORY qxfont-editor
    PROPERTIES OBJECT_DEPENDS "${qx_icon};${QX_RC_MANIFEST}")

  # The installer (NSIS, made by CPack): both programs in Program Files\QX Font Editor, the window in the
  # Start menu, the .qx and .qxjob file types opening with it, the licence shown and an entry in Apps &
  # features; `/S` installs and uninstalls silently. A 64-bit installer: CPack's NSIS script with the
  # 64-bit stub (Wine on these machines runs 64-bit programs only).
  find_program(QX_MAKENSIS makensis)
  set(qx_nsis_templates ${CMAKE_BINARY_DIR}/windows/nsis)
  file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in qx_nsis_template)
  string(REPLACE "; CPack install script designed for a nmake build"
    "; CPack install script designed for a nmake build, as a 64-bit installer\n  Target amd64-unicode"
    qx_nsis_template "${qx_nsis_template}")
  file(WRITE ${qx_nsis_templates}/NSIS.template.in "${qx_nsis_template}")
  file(COPY ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.InstallOptions.ini.in DESTINATION ${qx_nsis_templates})
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/windows/LICENSE.txt COPYONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/windows/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR NSIS)
  # The values reach NSIS as written here; the files are the installed ones, staged by the target below
  # (so that CPack does not build the project again from within its build).
  set(CPACK_VERBATIM_VARIABLES ON)
  set(CPACK_INSTALL_CMAKE_PROJECTS "")
  set(CPACK_INSTALLED_DIRECTORIES "${CMAKE_BINARY_DIR}/windows/stage;.")
  set(CPACK_MODULE_PATH ${qx_nsis_templates})
  set(CPACK_PACKAGE_NAME "QX Font Editor")
  set(CPACK_PACKAGE_VENDOR "The QX Font Editor developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Prepares the fonts of a QX configuration for its target")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "QX Font Editor")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "QX Font Editor")
  set(qx_installer_name qxfont-editor-${PROJECT_VERSION}-windows-x86_64-setup)
  set(CPACK_PACKAGE_FILE_NAME ${qx_installer_name})
  set(CPACK_PACKAGE_EXECUTABLES qxfont-editor "QX Font Editor")
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/windows/LICENSE.txt)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_PACKAGE_NAME "QX Font Editor")
  set(CPACK_NSIS_DISPLAY_NAME "QX Font Editor")
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_NSIS_MUI_ICON ${qx_icon})
  set(CPACK_NSIS_MUI_UNIICON ${qx_icon})
  set(CPACK_NSIS_INSTALLED_ICON_NAME qxfont-editor.exe)
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN qxfont-editor.exe)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  # The file types: a job (.qx) and its job file (.qxjob) open in the window, with its icon. Taken away
  # on uninstalling, the extensions only while they are still ours.
  set(qx_classes "Software\\Classes")
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
    WriteRegStr HKLM '${qx_classes}\\QXFontEditor.Job' '' 'QX configuration'
    WriteRegStr HKLM '${qx_classes}\\QXFontEditor.Job\\DefaultIcon' '' '$INSTDIR\\qxfont-editor.exe,0'
    WriteRegStr HKLM '${qx_classes}\\QXFontEditor.Job\\shell\\open\\command' '' '\"$INSTDIR\\qxfont-editor.exe\" \"%1\"'
    WriteRegStr HKLM '${qx_classes}\\.qx' '' 'QXFontEditor.Job'
    WriteRegStr HKLM '${qx_classes}\\.qxjob' '' 'QXFontEditor.Job'
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
    DeleteRegKey HKLM '${qx_classes}\\QXFontEditor.Job'
    ReadRegStr $0 HKLM '${qx_classes}\\.qx' ''
    StrCmp $0 'QXFontEditor.Job' 0 +2
    DeleteRegKey HKLM '${qx_classes}\\.qx'
    ReadRegStr $0 HKLM '${qx_classes}\\.qxjob' ''
    StrCmp $0 'QXFontEditor.Job' 0 +2
    DeleteRegKey HKLM '${qx_classes}\\.qxjob'
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
  include(CPack)

  set(qx_installer ${CMAKE_BINARY_DIR}/${qx_installer_name}.exe)
  if(QX_MAKENSIS)
    add_custom_command(OUTPUT ${qx_installer}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/package ${CMAKE_BINARY_DIR}/windows/stage
      COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${CMAKE_BINARY_DIR}/windows/stage --strip
      COMMAND ${CMAKE_CPACK_COMMAND} -G NSIS --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}/package
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/package/${qx_installer_name}.exe ${qx_installer}
      DEPENDS qxfont qxfont-editor ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      VERBATIM)
    add_custom_target(qxfont-editor-installer ALL DEPENDS ${qx_installer})
  else()
    message(WARNING "makensis (Debian: nsis) is missing: no installer (scripts/deps.sh windows installs it)")
  endif()
endif()
