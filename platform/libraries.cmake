# PostgreSQL client for the database layer (database.cpp, dataset.cpp).
find_package(PostgreSQL REQUIRED)
target_link_libraries(platform PRIVATE PostgreSQL::PostgreSQL)
