# What `cmake --install` and the Debian package put on the system.
set(TG_APP_ID org.tallyglass.tallyglass.dev)

install(TARGETS tallyglass RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry and the AppStream file with their translations merged in (po/).
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TG_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TG_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 64 192 512)
  install(FILES ${CMAKE_SOURCE_DIR}/web/icons/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TG_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The release notes (changelog, AppStream releases) are written by hand for each
# release; their newest entry must be the release that release.json names.
string(REPLACE "." "\\." TG_VERSION_RE "${PROJECT_VERSION}")
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog TG_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TG_CHANGELOG_TOP MATCHES "^tallyglass \\(${TG_VERSION_RE}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not for ${PROJECT_VERSION} (release.json)")
endif()
file(READ ${CMAKE_SOURCE_DIR}/packaging/${TG_APP_ID}.metainfo.xml TG_METAINFO)
string(REGEX MATCH "<release version=\"[^\"]*\"" TG_METAINFO_NEWEST "${TG_METAINFO}")
if(NOT TG_METAINFO_NEWEST STREQUAL "<release version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/${TG_APP_ID}.metainfo.xml: the newest release is not ${PROJECT_VERSION} (release.json)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/packaging/${TG_APP_ID}.metainfo.xml)

# Debian wants a compressed changelog beside the copyright file (a native
# package: no Debian revision, so plain changelog.gz) and a manual page, which
# names the release.
set(TG_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
set(TG_MANPAGE ${CMAKE_BINARY_DIR}/tallyglass.1)
set(TG_MANPAGE_GZ ${TG_MANPAGE}.gz)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tallyglass.1.in ${TG_MANPAGE} @ONLY)
add_custom_command(OUTPUT ${TG_CHANGELOG_GZ}
  COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${TG_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_command(OUTPUT ${TG_MANPAGE_GZ}
  COMMAND gzip -n -9 -c ${TG_MANPAGE} > ${TG_MANPAGE_GZ}
  DEPENDS ${TG_MANPAGE} VERBATIM)
add_custom_target(tg_package_docs ALL DEPENDS ${TG_CHANGELOG_GZ} ${TG_MANPAGE_GZ})
install(FILES ${TG_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${TG_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyglass)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Tallyglass developers <dev@tallyglass.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Privacy-first analytics dashboard for WordPress sites")
# CPack writes the summary as the synopsis line and this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tallyglass connects to WordPress sites that carry the Tallyglass analytics
plugin and shows their statistics: pages, audience, referrers, behaviour,
WooCommerce, campaigns, user flow, clicks and a click heatmap. It exports
CSV and JSON, keeps credentials in a passphrase vault, works offline from
cached answers and has an AI assistant for any OpenAI-compatible endpoint.")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tallyglass.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The install cards and the assistant's buttons use emoji glyphs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
