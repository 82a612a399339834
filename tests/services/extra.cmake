# The subtitle read-back test checks the files with libavformat's SRT reader.
if(TARGET orvane_services_tests)
  target_link_libraries(orvane_services_tests PRIVATE PkgConfig::FFMPEG)
endif()
