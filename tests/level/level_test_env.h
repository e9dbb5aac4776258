// Common set-up of the level tests: Allegro started headless, a fresh headless
// window layer, a temporary working folder, the engine globals reset, and the
// fonts set to Allegro's built-in font.
#pragma once

#include "level_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CCamera;

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `level` as the file of level number `number` and loads it.
    CCamera* load(const FixtureLevel& level, int number = 0x16);
    static std::string level_path(int number);

    HeadlessWindowSystem* ws = nullptr;
    std::unique_ptr<ScopedTempDir> dir;
};
