# The subtitle read-back test checks the files with libavformat's SRT reader.
if(TARGET orvane_services_tests)
  target_link_libraries(orvane_services_tests PRIVATE PkgConfig::FFMPEG)
endif()

# The fake `claude` that the translator's tests start as a child.
add_executable(fake_claude ${CMAKE_CURRENT_LIST_DIR}/../fakes/fake_claude/FakeClaude.cpp)
target_compile_options(fake_claude PRIVATE ${ORVANE_WARNINGS})
target_link_libraries(fake_claude PRIVATE Qt6::Core)
foreach(target orvane_services_tests orvane_services_itests)
  if(TARGET ${target})
    add_dependencies(${target} fake_claude)
    target_compile_definitions(${target} PRIVATE FAKE_CLAUDE_PATH="$<TARGET_FILE:fake_claude>")
  endif()
endforeach()
