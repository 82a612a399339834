# The end-to-end tests start the app themselves (the log's and the full disk's
# with the fake `claude` as its translator); the accessibility tests read it
# through an AT-SPI client of their own.
if(TARGET orvane_ui_itests AND TARGET orvane)
  add_dependencies(orvane_ui_itests orvane)
  add_dependencies(orvane_ui_itests fake_claude)
  target_compile_definitions(orvane_ui_itests PRIVATE ORVANE_APP_PATH="$<TARGET_FILE:orvane>"
    ORVANE_ACCESSIBLE_TREE="${CMAKE_CURRENT_LIST_DIR}/accessible_tree.py" FAKE_CLAUDE_PATH="$<TARGET_FILE:fake_claude>")
endif()
# The Wayland tests run the built app in the headless GNOME session.
if(TARGET orvane_ui_wtests AND TARGET orvane)
  add_dependencies(orvane_ui_wtests orvane)
  target_compile_definitions(orvane_ui_wtests PRIVATE ORVANE_APP_PATH="$<TARGET_FILE:orvane>")
endif()

# The app on the headless Wayland session, driven through AT-SPI there.
if(TARGET orvane_ui_wtests AND TARGET orvane)
  add_dependencies(orvane_ui_wtests orvane)
  target_compile_definitions(orvane_ui_wtests PRIVATE ORVANE_APP_PATH="$<TARGET_FILE:orvane>"
    ORVANE_ACCESSIBLE_TREE="${CMAKE_CURRENT_LIST_DIR}/accessible_tree.py")
endif()
