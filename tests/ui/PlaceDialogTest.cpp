/*
 * Checks that a dialog is centred on its parent and then pushed back inside the screen, with its
 * size unchanged.
 */
#include "ui/PlaceDialog.h"

#include <gtest/gtest.h>

namespace vorma {
namespace {

struct PlaceCase {
    const char* what;
    QRect parent;
    QPoint expectedTopLeft;
};

class PlaceDialogTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceDialogTest, CentresThenKeepsOnScreen) {
    const QRect screen(0, 0, 1024, 768);
    const QRect dialog(0, 0, 200, 100);
    const QRect placed = PlaceDialogRect(dialog, GetParam().parent, screen);
    EXPECT_EQ(placed.topLeft(), GetParam().expectedTopLeft) << GetParam().what;
    EXPECT_EQ(placed.size(), dialog.size());
}

// Centred: 300 + (400 - 200) / 2 = 400 across and 300 + (200 - 100) / 2 = 350 down. At the right
// edge, centring gives 950 - 50 = 900, which is held to 1024 - 200 = 824.
INSTANTIATE_TEST_SUITE_P(
    Edges, PlaceDialogTest,
    ::testing::Values(PlaceCase{"centred", QRect(300, 300, 400, 200), QPoint(400, 350)},
                      PlaceCase{"left edge", QRect(-150, 300, 100, 100), QPoint(0, 300)},
                      PlaceCase{"top edge", QRect(300, -100, 400, 100), QPoint(400, 0)},
                      PlaceCase{"right edge", QRect(950, 300, 100, 100), QPoint(824, 300)},
                      PlaceCase{"bottom edge", QRect(300, 740, 400, 100), QPoint(400, 668)}),
    [](const auto& test) { return std::to_string(test.index); });

}  // namespace
}  // namespace vorma
