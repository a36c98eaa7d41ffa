#pragma once

#include "platform/database.h"

#include <gtest/gtest.h>

// A test connected to the stand-in practice database of the throw-away cluster. Tests
// that change rows do it inside a transaction they roll back, so parallel tests see the
// seed data unchanged.
class PracticeDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;

    platform::ConnectionSettings settings;
    platform::Database db;
};
