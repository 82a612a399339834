# The child that the quit signals' test starts with a signal ignored, as nohup does.
add_executable(quit_signals_child ${CMAKE_CURRENT_LIST_DIR}/posix/quit_signals_child/QuitSignalsChild.cpp)
target_compile_options(quit_signals_child PRIVATE ${ORVANE_WARNINGS})
target_link_libraries(quit_signals_child PRIVATE orvane_platform Qt6::Core)
if(TARGET orvane_platform_tests)
  add_dependencies(orvane_platform_tests quit_signals_child)
  target_compile_definitions(orvane_platform_tests PRIVATE QUIT_SIGNALS_CHILD_PATH="$<TARGET_FILE:quit_signals_child>")
endif()
