# The desktop host under Xvfb with a private D-Bus session: one CTest entry per module.
# Each test starts its own X server and bus; dbus-run-session keeps the runner itself off any outer bus.
if(LW_BUILD_HOST)
  foreach(module window tray instance page files voice viewer mentions)
    add_test(NAME host_${module}
             COMMAND dbus-run-session -- /usr/bin/python3 -B -m unittest -v test_${module}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/host)
    set_tests_properties(host_${module} PROPERTIES
      LABELS display
      TIMEOUT 900
      RUN_SERIAL TRUE
      ENVIRONMENT "LW_VERSION=${PROJECT_VERSION};LW_HOST_BIN=${CMAKE_BINARY_DIR}/bin/lumenwick;LW_SERVER_BIN=${CMAKE_BINARY_DIR}/bin/lumenwick-server;LW_HOST_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/host")
  endforeach()
endif()
