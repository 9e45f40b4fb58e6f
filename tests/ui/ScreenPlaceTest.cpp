/*
 * Checks where a window goes for a given set of screens: it keeps its place while enough of it can
 * be reached, and otherwise moves fully onto the nearest screen, or to that screen's corner if it
 * is too large.
 */
#include "ui/ScreenPlace.h"

#include <gtest/gtest.h>

namespace vorma {
namespace {

// At x = 1200 a strip of 80 pixels is still visible and the window stays; at 1250 only 30 are
// left, so it moves to 1280 - 520 = 760.
TEST(ScreenPlaceTest, OnlyAWindowOffEveryScreenIsMovedOntoTheNearest) {
    const QList<QRect> two = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    const QList<QRect> one = {QRect(0, 0, 1280, 1024)};
    const struct {
        const char* what;
        QList<QRect> screens;
        QRect frame;
        QPoint place;
    } cases[] = {
        {"inside stays", one, QRect(100, 100, 520, 447), QPoint(100, 100)},
        {"partly off but reachable stays", one, QRect(1200, 900, 520, 447), QPoint(1200, 900)},
        {"on the second screen stays", two, QRect(3000, 500, 520, 447), QPoint(3000, 500)},
        {"right of the only screen", one, QRect(3000, 100, 520, 447), QPoint(760, 100)},
        {"a strip too thin to grab", one, QRect(1250, 100, 520, 447), QPoint(760, 100)},
        {"above and left", one, QRect(-5000, -300, 520, 447), QPoint(0, 0)},
        {"below, nearest the second", two, QRect(2500, 5000, 520, 447), QPoint(2500, 633)},
        {"larger than the screen keeps its corner on it", one, QRect(5000, 5000, 2000, 2000),
         QPoint(0, 0)},
        {"no screens known", {}, QRect(9000, 9000, 10, 10), QPoint(9000, 9000)},
    };
    for (const auto& c : cases) EXPECT_EQ(ReachablePlace(c.frame, c.screens), c.place) << c.what;
}

}  // namespace
}  // namespace vorma
