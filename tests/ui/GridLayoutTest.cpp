/*
 * Runs small scenes through the test engine and checks what the grid components leave behind. The
 * grid cases build a scene in AddGrid, step frames, resize the rectangle and read back the cell
 * size, so the order of Step and SetSize decides the outcome. The colour case calls ColorFromHsv
 * directly and needs no engine. Tests that load several scenes share one engine and log between
 * rounds.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ui/GridLayoutScaler.h"
#include "ui/PopulateGrid.h"

namespace Pelmora {
namespace {

using Platform::GridLayout;
using Platform::Rectangle;
using Platform::Vector2;

struct GridLayoutTest : Testing::AppTest {
  // A grid object with the components asked for; the scaler last, as a scene would add it.
  GridLayoutScaler& AddGrid(GridLayout::Constraint constraint, bool withGrid = true, bool withRect = true) {
    // The builder captures by value, so it keeps its own copy of the constraint and flags whenever
    // the scene is built.
    engine.Catalogue().Add("Grid", [=](Platform::Scene& scene) {
      auto& object = scene.CreateRoot("Grid");
      if (withGrid) {
        auto& grid = object.AddComponent<GridLayout>();
        grid.constraint = constraint;
        grid.constraintCount = 3;
        grid.spacing = {10, 40};
        grid.cellSize = {50, 60};
      }
      if (withRect) object.AddComponent<Rectangle>().size = {1000, 300};
      object.AddComponent<GridLayoutScaler>();
    });
    // A first scene loads at once, before its first frame; a later one in the next frame.
    const bool running = engine.CurrentScene() != nullptr;
    engine.LoadScene("Grid");
    // Without this step CurrentScene would still be the old scene, and the scaler returned would
    // be the one from the previous round.
    if (running) engine.Step();
    return *engine.CurrentScene()->FindComponent<GridLayoutScaler>();
  }
  GridLayout& Grid() { return *engine.CurrentScene()->FindComponent<GridLayout>(); }
  Rectangle& Rect() { return *engine.CurrentScene()->FindComponent<Rectangle>(); }
};

TEST_F(GridLayoutTest, FixedColumnsGetSquareCellsOfTheWidthOverTheColumnsLessOneSpacing) {
  AddGrid(GridLayout::Constraint::FixedColumnCount);
  // A notice before the first frame changes nothing.
  Rect().SetSize({2000, 300});
  EXPECT_EQ(Grid().cellSize, (Vector2{50, 60}));
  // Writing the field instead of calling SetSize puts the width back without a notice, so the
  // first frame works from 1000: 1000 / 3 - 10 = 323.333.
  Rect().size = {1000, 300};
  engine.Step();
  EXPECT_NEAR(Grid().cellSize.x, 323.333f, 0.001f);
  EXPECT_EQ(Grid().cellSize.y, Grid().cellSize.x);

  // The screen turns: the rectangle widens and the cells follow at once.
  Rect().SetSize({1900, 300});
  // No Step comes between, so the resize itself has to recompute the cells: 1900 / 3 - 10 =
  // 623.333.
  EXPECT_NEAR(Grid().cellSize.x, 1900.0f / 3 - 10, 0.001f);
  EXPECT_EQ(Grid().cellSize.y, Grid().cellSize.x);
}

TEST_F(GridLayoutTest, FlexibleAndFixedRowGridsKeepTheirCells) {
  for (auto constraint : {GridLayout::Constraint::Flexible, GridLayout::Constraint::FixedRowCount}) {
    AddGrid(constraint);
    engine.Step();
    Rect().SetSize({1900, 300});
    EXPECT_EQ(Grid().cellSize, (Vector2{50, 60}));
  }
}

TEST_F(GridLayoutTest, WithoutAGridOrARectangleTheScalerLogsAnErrorAndDisablesItself) {
  for (bool withGrid : {false, true}) {
    log.Clear();
    // The second flag is the opposite of the first, so each round lacks just one component: first
    // the grid, then the rectangle.
    auto& scaler = AddGrid(GridLayout::Constraint::FixedColumnCount, withGrid, !withGrid);
    engine.Step();
    EXPECT_FALSE(scaler.Enabled());
    const auto errors = log.Texts(Platform::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(withGrid ? "rect transform" : "grid layout"), std::string::npos);
  }
}

TEST(ColorFromHsv, GivesTheSectorsOfTheColourWheelOpaque) {
  struct Case {
    float h, s, v;
    Platform::Color rgb;
  };
  // Hue runs from 0 to 1, so a third is green and 0.5 at half value is a half-bright cyan. With no
  // saturation the hue drops out and leaves grey, and a hue of 1 has to wrap round to red.
  const Case cases[] = {
      {0, 1, 1, {1, 0, 0, 1}},        {1.0f / 3, 1, 1, {0, 1, 0, 1}}, {2.0f / 3, 1, 1, {0, 0, 1, 1}},
      {1.0f / 6, 1, 1, {1, 1, 0, 1}}, {0.5f, 1, 0.5f, {0, 0.5f, 0.5f, 1}}, {0.9f, 0, 0.25f, {0.25f, 0.25f, 0.25f, 1}},
      {1, 1, 1, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const Platform::Color got = ColorFromHsv(c.h, c.s, c.v);
    SCOPED_TRACE(c.h);
    EXPECT_NEAR(got.r, c.rgb.r, 1e-5f);
    EXPECT_NEAR(got.g, c.rgb.g, 1e-5f);
    EXPECT_NEAR(got.b, c.rgb.b, 1e-5f);
    EXPECT_EQ(got.a, 1);
  }
}

TEST_F(GridLayoutTest, PopulateGridMakesTheCopiesAskedForInOpaqueColours) {
  for (int count : {-2, 0, 5}) {
    engine.Catalogue().Add("Tiles", [count](Platform::Scene& scene) {
      auto& tile = scene.CreateRoot("Tile");
      tile.AddComponent<Platform::Image>();
      tile.SetActive(false);
      auto& fill = scene.CreateRoot("Grid").AddComponent<PopulateGrid>();
      fill.prefab = &tile;
      fill.numberToCreate = count;
    });
    engine.LoadScene("Tiles");
    engine.Step();
    // The template is a root of its own, so only the copies count as children; -2 and 0 must both
    // give none.
    const auto& tiles = engine.CurrentScene()->Find("Grid")->Children();
    EXPECT_EQ(static_cast<int>(tiles.size()), std::max(count, 0));
    for (const auto& tile : tiles) {
      const auto color = tile->GetComponent<Platform::Image>()->color;
      for (float channel : {color.r, color.g, color.b}) {
        EXPECT_GE(channel, 0.0f);
        EXPECT_LE(channel, 1.0f);
      }
      EXPECT_EQ(color.a, 1.0f);
    }
  }
}

}  // namespace
}  // namespace Pelmora
