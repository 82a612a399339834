# cmake --install puts the program, its desktop entry and its icons where a
# desktop finds them, and the entry passes desktop-file-validate.
if(TARGET orvane)
  add_test(NAME Install.ProgramDesktopEntryAndIconsInTheStandardPlaces
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
            -P ${CMAKE_CURRENT_LIST_DIR}/install_check.cmake)
  set_tests_properties(Install.ProgramDesktopEntryAndIconsInTheStandardPlaces PROPERTIES LABELS app TIMEOUT 300)
endif()
