tavrin_unit_test(app_tests app/AreaPickerTest.cpp app/HotKeysTest.cpp app/PinAppTest.cpp
                 app/StatusMenuTest.cpp LIBS tavrin_app)

# Windows Tavrin opens, stacked and focused by a real window manager among floating pins.
tavrin_desktop_test(dialogs_desktop_tests desktop/DialogsDesktopTest.cpp LIBS tavrin_app)
# The shortcuts window against real key grabs, with another program holding Ctrl+Alt+X.
tavrin_desktop_test(shortcuts_window_desktop_tests app/ShortcutsWindowDesktopTest.cpp
                    LIBS tavrin_app)
target_compile_definitions(shortcuts_window_desktop_tests PRIVATE
                           TAVRIN_KEY_GRABBER="$<TARGET_FILE:tavrin_key_grabber>")
add_dependencies(shortcuts_window_desktop_tests tavrin_key_grabber)

# The command line, the request protocol and the request server.
tavrin_unit_test(cli_tests app/CommandLineTest.cpp app/RequestTest.cpp app/RequestServerTest.cpp
                 LIBS tavrin_app)
target_compile_definitions(cli_tests PRIVATE TAVRIN_TEST_VERSION="${PROJECT_VERSION}")

add_test(NAME restore_and_drag_desktop_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/restore_and_drag_desktop_test.sh" $<TARGET_FILE:tavrin>)
set_tests_properties(restore_and_drag_desktop_tests PROPERTIES LABELS desktop SKIP_RETURN_CODE 77
                                                               RUN_SERIAL TRUE)

add_test(NAME pin_frames_desktop_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/pin_frames_desktop_test.sh" $<TARGET_FILE:tavrin>)
set_tests_properties(pin_frames_desktop_tests PROPERTIES LABELS desktop SKIP_RETURN_CODE 77
                                                         RUN_SERIAL TRUE)

add_test(NAME cli_desktop_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/cli_desktop_test.sh" $<TARGET_FILE:tavrin>)
set_tests_properties(cli_desktop_tests PROPERTIES LABELS desktop SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)

add_test(NAME hot_key_actions_desktop_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/hot_key_actions_desktop_test.sh"
                 $<TARGET_FILE:tavrin> $<TARGET_FILE:tavrin_key_grabber>)
add_test(NAME tray_menu_desktop_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/tray_menu_desktop_test.sh" $<TARGET_FILE:tavrin>)
add_test(NAME no_tray_desktop_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/no_tray_desktop_test.sh" $<TARGET_FILE:tavrin>)
set_tests_properties(hot_key_actions_desktop_tests tray_menu_desktop_tests no_tray_desktop_tests
                     PROPERTIES LABELS desktop SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)

add_test(NAME pin_area_desktop_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/pin_area_desktop_test.sh" $<TARGET_FILE:tavrin>)
set_tests_properties(pin_area_desktop_tests PROPERTIES LABELS desktop SKIP_RETURN_CODE 77
                                                       RUN_SERIAL TRUE)

add_test(NAME screens_desktop_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/screens_desktop_test.sh" $<TARGET_FILE:tavrin>)
set_tests_properties(screens_desktop_tests PROPERTIES LABELS desktop SKIP_RETURN_CODE 77
                                                      RUN_SERIAL TRUE)

# Saving: kill -9 while typing, and writes that really fail on a full file system (root only);
# pins on a scaled screen.
foreach(name IN ITEMS crash full_disk scaled_pins)
    add_test(NAME ${name}_desktop_tests
             COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/desktop/${name}_desktop_test.sh" $<TARGET_FILE:tavrin>)
    set_tests_properties(${name}_desktop_tests PROPERTIES LABELS desktop SKIP_RETURN_CODE 77
                                                          RUN_SERIAL TRUE)
endforeach()
