# `make package`: a .deb with the host, its resource folder, the desktop entry and the icons.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumenwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Marrowfen")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lumenwick Desktop - messagerie instantanée self-hosted")
set(CPACK_PACKAGE_CONTACT "Lumenwick <lumenwick@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found by shlibdeps only as libraries; the window needs the X11/Wayland platform plugins too,
# and a colour emoji font, since the interface uses emoji as icons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_COMPONENTS_ALL host)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Lumenwick;host;/")
include(CPack)
