# PostgreSQL client for the database layer (database.cpp, dataset.cpp).
find_package(PostgreSQL REQUIRED)
target_link_libraries(platform PRIVATE PostgreSQL::PostgreSQL)
# libcurl for the HTTP client (http.cpp).
find_package(CURL REQUIRED)
target_link_libraries(platform PRIVATE CURL::libcurl)
# SANE for the scanner seam (sane.cpp): its headers only; the library is loaded at the first scan.
pkg_check_modules(SANE REQUIRED sane-backends)
target_include_directories(platform PRIVATE ${SANE_INCLUDE_DIRS})
# Xlib for the window text seam (windowtext.cpp). Qt's own GUI library already loads libX11,
# so linking it adds nothing to a program's start.
find_package(X11 REQUIRED)
target_link_libraries(platform PRIVATE X11::X11)
# Qt's certificate reader for the trust policy (tlstrust.cpp): fingerprints, subjects, names.
find_package(Qt6 REQUIRED COMPONENTS Network)
target_link_libraries(platform PRIVATE Qt6::Network)
# OpenSSL for the trust policy (tlstrust.cpp, http.cpp): the one verifier of every client, and
# the chain of a connection the HTTP client judges.
find_package(OpenSSL REQUIRED)
target_link_libraries(platform PRIVATE OpenSSL::SSL OpenSSL::Crypto)
