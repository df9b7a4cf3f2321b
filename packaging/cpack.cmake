# The Debian package: everything the install rules put into the tree, under /usr. The libraries
# the programs link come from dpkg-shlibdeps; the plugins Qt loads at run time (the SQLite and
# PostgreSQL drivers, Russian texts of Qt's dialogs) and the symbol font that draws an emoji in a
# name on the maps are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vedolan)
set(CPACK_PACKAGE_VENDOR Bremvald)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "planner of the cutting of furniture details out of sheets")
set(CPACK_PACKAGE_DESCRIPTION
    "Vedolan plans the guillotine cutting of rectangular details out of sheet\n\
materials for furniture workshops: orders, cutting maps, reports, labels and a\n\
shared database of orders, materials, offcuts and products. The package also\n\
holds the installer ordamex and ordamex-pack, which makes installation media.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Bremvald <support@bremvald.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, qt6-translations-l10n, fonts-symbola")
include(CPack)
