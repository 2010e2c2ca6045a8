# Run by CPack on the staged files before it packs them (CPACK_STRIP_FILES has stripped the programs):
# the programs also lose the .comment section, the compilers' version strings, as Debian's own tools
# ship programs.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_QX_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
list(LENGTH programs count)
message(STATUS "Removed .comment from ${count} programs")
