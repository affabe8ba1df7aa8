# The Debian package, built by CPack's DEB generator from this build tree:
#   cpack -G DEB   (in the build folder)  ->  sonvexa_VERSION_ARCH.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonvexa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Sonvexa maintainers <maintainers@users.noreply.c-seed-493adb12.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts a song into a radar detector's sound file")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Sonvexa turns one music file (MP3 or WAV, or FLAC, ALAC or AAC in M4A, Ogg
Vorbis, Opus, AIFF or WavPack) into the sound file that a radar detector
plays: its user sound (usersound.dat, up to 30 s) or its opening sound
(opening.dat, up to 10 s), written into the usersound or opening folder of
the device's SD card.
.
The package holds the dialog (sonvexa) and the command-line converter
(sonvexa-convert), which does the same without a display.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SONVEXA_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# Depends from the libraries that the programs link (dpkg-shlibdeps); the
# dialog's Japanese texts want a Japanese font and Qt's own translations, and
# a Wayland session wants Qt's Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk | fonts-japanese-gothic, qt6-translations-l10n, qt6-wayland")

# What Debian's policy asks of the files: stripped programs, control files
# owned by root with fixed modes.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
