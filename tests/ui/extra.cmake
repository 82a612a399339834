# The end-to-end test starts the app itself.
if(TARGET orvane_ui_itests AND TARGET orvane)
  add_dependencies(orvane_ui_itests orvane)
  target_compile_definitions(orvane_ui_itests PRIVATE ORVANE_APP_PATH="$<TARGET_FILE:orvane>")
endif()
