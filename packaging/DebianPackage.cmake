# The Debian package, made with `cpack -G DEB` in the build folder (README, "The Debian
# package"). Library dependencies come from dpkg-shlibdeps; what is loaded at run time
# without being linked (QML modules, the icon font) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mimora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The autostart entry goes to /etc: staged under DESTDIR, never into this machine's /etc,
# and kept as a conffile so a local change to it survives an upgrade.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/linux/conffiles)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "private, local memory of your AI conversations")
# The synopsis above heads the description; cpack indents each of these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Mimora lives in the system tray as a coloured dot with a popover. It
installs and supervises a local capture helper that keeps your conversations
with AI chat apps (Claude, ChatGPT, Codex, Gemini, Perplexity) in a database
on this computer, imports exported chat histories, shows recent topics and
pinned sections, copies recall prompts, syncs sessions into an Obsidian vault
and pauses capture on request. Nothing of a conversation leaves the computer.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIMORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MIMORA_PRODUCT_SITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, \
qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, \
qml6-module-qtquick-shapes, fonts-material-design-icons-iconfont")
# Opening the vault, the logs and web pages goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
