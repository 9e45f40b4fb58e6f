/*
 * Checks the statistics window from its text formatting up to its painting on screen. A table of
 * cells gives each figure a place, CellText turns the current StatisticsInputs into its text, and
 * RefreshSnapshot compares those inputs with the values last seen, stores the new ones and returns
 * the rectangles to repaint. StatisticsView wraps this in a frameless window whose StatsRefresh
 * returns the same rectangles. Snapshot and layout belong to the caller and are shared with the
 * window, so a test has to refresh once before it can look for single changes.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPaintEvent>
#include <QTest>
#include <algorithm>

#include "app/stats/StatisticsView.h"
#include "ui/WindowDragger.h"
#include "ui/WindowLayout.h"

namespace vorma {
namespace {

TEST(StatisticsFormat, RatesAreKilobitsWithOneTruncatedDecimal) {
    struct Case {
        std::uint32_t bits;
        const char* text;
    };
    // A kilobit is 1024 bits here and the decimal is cut, not rounded: 14600 / 1024 = 14.257 gives
    // 14.2, and 1023 bits give 0.9 instead of 1.0. The largest 32-bit value means "no rate", so
    // the one just below it must still format as a number; multiplying by ten in 32 bits before
    // dividing would wrap around there.
    for (const Case& c : {Case{1536, "1.5 kbps"}, Case{1023, "0.9 kbps"}, Case{14600, "14.2 kbps"},
                          Case{29200, "28.5 kbps"}, Case{10240, "10.0 kbps"}, Case{0, "0.0 kbps"},
                          Case{1024 * 1000 - 1, "999.9 kbps"}, Case{0xFFFFFFFEu, "4194303.9 kbps"},
                          Case{0xFFFFFFFFu, "N/A"}}) {
        EXPECT_EQ(FormatRate(c.bits, true), c.text) << c.bits;
    }
    EXPECT_EQ(FormatRate(14600, false), "N/A");
}

TEST(StatisticsFormat, FrameRatesHaveOneTruncatedDecimal) {
    struct Case {
        float fps;
        const char* text;
    };
    // 0.7f is stored as slightly less than 0.7, about 0.69999999, so cutting the exact product
    // 6.9999999 would show 0.6; the expected 0.7 pins down how the value is scaled before it is
    // cut. Negative values, NaN and infinity all count as no measurement.
    for (const Case& c : {Case{2.96f, "2.9 fps"}, Case{0.7f, "0.7 fps"}, Case{25.0f, "25.0 fps"},
                          Case{0.0f, "0.0 fps"}, Case{19.99f, "19.9 fps"}, Case{-1.0f, "N/A"},
                          Case{-0.5f, "N/A"}, Case{std::numeric_limits<float>::quiet_NaN(), "N/A"},
                          Case{std::numeric_limits<float>::infinity(), "N/A"}}) {
        EXPECT_EQ(FormatFrameRate(c.fps, true), c.text) << c.fps;
    }
    EXPECT_EQ(FormatFrameRate(2.96f, false), "N/A");
}

TEST(StatisticsCells, TableHasEveryCellAtItsPlace) {
    const auto& table = StatisticsCellTable();
    ASSERT_EQ(table.size(), 31u);
    // Positions count from 1, so 30 slots allow direct indexing up to 29. With 31 cells in the
    // table, the 29 positions leave room for just the two size cells.
    std::vector<bool> seen(30, false);
    for (const StatisticsCell& c : table) {
        if (c.kind == StatisticsCell::Kind::Rate || c.kind == StatisticsCell::Kind::FrameRate)
            seen[static_cast<std::size_t>(c.position)] = true;
        EXPECT_TRUE(c.x == 142 || c.x == 332 || c.x == 422);
    }
    for (int p = 1; p <= 29; ++p) EXPECT_TRUE(seen[static_cast<std::size_t>(p)]) << p;
    // Size cells are skipped so that their position can't be taken for that of a rate. An unknown
    // position yields a default cell, which lets the expectations below fail instead of reading
    // past the table.
    auto find = [&](int position) {
        for (const StatisticsCell& c : table)
            if (c.position == position && c.kind != StatisticsCell::Kind::OwnSize &&
                c.kind != StatisticsCell::Kind::PartnerSize)
                return c;
        return StatisticsCell{};
    };
    // Current video: outgoing (sent) 5, incoming 4 at y 68, the total one pixel lower.
    EXPECT_EQ(CellRect(find(5)), QRect(95, 68, 94, 16));
    // A cell's x is its centre and its y the top edge: 332 less half the width of 94 gives the
    // left edge 285.
    EXPECT_EQ(CellRect(find(4)), QRect(285, 68, 94, 16));
    EXPECT_EQ(CellRect(find(6)), QRect(375, 69, 94, 16));
    EXPECT_EQ(find(2).y, 53);
    EXPECT_EQ(find(27).y, 216);
    EXPECT_EQ(find(29).x, 142);
    EXPECT_EQ(find(28).x, 332);
    EXPECT_EQ(find(28).y, 241);
}

// Inputs with a running camera but no established call. The partner size is filled in although the
// partner view is not marked open, so a test can tell whether the size or the open view decides
// what is shown.
StatisticsInputs NoCall() {
    StatisticsInputs in;
    in.cameraActive = true;
    in.selfWidth = 640;
    in.selfHeight = 480;
    in.partnerWidth = 640;
    in.partnerHeight = 480;
    return in;
}

TEST(StatisticsCells, WithoutACallEveryTrafficAndFrameCellReadsNA) {
    const StatisticsInputs in = NoCall();
    for (const StatisticsCell& c : StatisticsCellTable()) {
        const QString text = CellText(c, in);
        if (c.kind == StatisticsCell::Kind::OwnSize)
            EXPECT_EQ(text, "640x480");
        else
            EXPECT_EQ(text, "N/A") << c.position;
    }
    // Each size has its own condition: the own size needs an active camera, the partner size an
    // open partner view. Neither waits for an established call.
    StatisticsInputs off = in;
    off.cameraActive = false;
    EXPECT_EQ(CellText(StatisticsCellTable()[0], off), "N/A");
    off.partnerViewOpen = true;
    off.partnerWidth = 176;
    off.partnerHeight = 144;
    EXPECT_EQ(CellText(StatisticsCellTable()[1], off), "176x144");
}

TEST(StatisticsCells, SoundInBothDirections) {
    StatisticsInputs in = NoCall();
    in.established = true;
    SetRateAt(in.stats, 1, 14600);
    SetRateAt(in.stats, 2, 14600);
    SetRateAt(in.stats, 3, 29200);
    std::map<int, QString> byPosition;
    for (const StatisticsCell& c : StatisticsCellTable())
        if (c.kind == StatisticsCell::Kind::Rate) byPosition[c.position] = CellText(c, in);
    EXPECT_EQ(byPosition[1], "14.2 kbps");
    EXPECT_EQ(byPosition[2], "14.2 kbps");
    EXPECT_EQ(byPosition[3], "28.5 kbps");
    EXPECT_EQ(byPosition[4], "N/A");  // no value yet
}

TEST(StatisticsCells, TheLinkLinesShowTheTargetRateAndTheRoundTrip) {
    struct Case {
        bool established;
        std::uint32_t target, roundTrip;
        const char* targetLine;
        const char* roundTripLine;
    };
    // Without a call even valid figures are hidden. Within one, only kNoRate hides a line, while 0
    // is a real measurement and is shown. 250000 / 1024 = 244.14 is cut to 244.1.
    const Case cases[] = {
        {false, 250000, 42, "Target rate: N/A", "Round-trip time: N/A"},
        {true, CallStatistics::kNoRate, CallStatistics::kNoRate, "Target rate: N/A",
         "Round-trip time: N/A"},
        {true, 250000, 42, "Target rate: 244.1 kbps", "Round-trip time: 42 ms"},
        {true, 0, 0, "Target rate: 0.0 kbps", "Round-trip time: 0 ms"},
    };
    for (const Case& c : cases) {
        StatisticsInputs in = NoCall();
        in.established = c.established;
        in.stats.targetRate = c.target;
        in.stats.roundTripMs = c.roundTrip;
        EXPECT_EQ(TargetRateLine(in), c.targetLine);
        EXPECT_EQ(RoundTripLine(in), c.roundTripLine);
    }
}

TEST(StatisticsCells, TheLinkLinesRepaintWhenTheyChange) {
    StatisticsSnapshot snapshot;
    StatisticsInputs in = NoCall();
    in.established = true;
    // Takes the starting values into the snapshot, so that later calls report only what changed
    // since. Each call also stores what it saw, which is why the same change is reported once and
    // not again.
    RefreshSnapshot(snapshot, in);
    const auto repaintsLines = [&] {
        const std::vector<QRect> changed = RefreshSnapshot(snapshot, in);
        return std::find(changed.begin(), changed.end(), LinkLinesRect()) != changed.end();
    };
    EXPECT_FALSE(repaintsLines());
    in.stats.targetRate = 64000;
    EXPECT_TRUE(repaintsLines());
    EXPECT_FALSE(repaintsLines());
    in.stats.roundTripMs = 80;
    EXPECT_TRUE(repaintsLines());
    // The last row of cells starts at y 241 and is 16 px high, so 257 is the first free pixel row.
    EXPECT_GE(LinkLinesRect().top(), 257) << "below the last cell";
}

TEST(StatisticsCells, RefreshRepaintsOnlyChangedCells) {
    StatisticsSnapshot snapshot;  // all 0, as at program start
    StatisticsInputs in = NoCall();
    // Every rate went from 0 to none, both frame rates from 0 to -1, both sizes changed,
    // and the lines of the link were never shown.
    EXPECT_EQ(RefreshSnapshot(snapshot, in).size(), 32u);
    // Nothing changed but the partner cell, which repaints for every announced picture.
    EXPECT_EQ(RefreshSnapshot(snapshot, in), std::vector<QRect>{QRect(285, 23, 94, 16)});
    // A partner height of 0 stops the repeated repaint of the partner cell, whatever the width
    // says. The steps below rely on this to see one changed cell at a time.
    in.partnerHeight = 0;
    in.partnerWidth = 640;
    EXPECT_TRUE(RefreshSnapshot(snapshot, in).empty());
    SetRateAt(in.stats, 6, 100000);
    EXPECT_EQ(RefreshSnapshot(snapshot, in), std::vector<QRect>{QRect(375, 69, 94, 16)});
    in.stats.framesSentPerSecond = 2.5f;
    EXPECT_EQ(RefreshSnapshot(snapshot, in), std::vector<QRect>{QRect(95, 241, 94, 16)});
    in.selfHeight = 240;
    EXPECT_EQ(RefreshSnapshot(snapshot, in), std::vector<QRect>{QRect(95, 23, 94, 16)});
    // The snapshot's rates are indexed from 0, so position 6 is kept at index 5.
    EXPECT_EQ(snapshot.rates[5], 100000u);
    EXPECT_EQ(snapshot.framesSent, 2.5f);
}

// Records the regions that reach the view's painting.
class RecordingView : public StatisticsView {
  public:
    using StatisticsView::StatisticsView;
    QRegion painted;

  protected:
    // Adds up the regions of all paint events until a test clears them, then lets the real
    // painting run.
    void paintEvent(QPaintEvent* e) override {
        painted += e->region();
        StatisticsView::paintEvent(e);
    }
};

// Layout, snapshot and inputs are members, so they outlive every view a test creates. The views
// get a callback that returns the inputs as they are at that moment, so a change made by a test
// counts from the next refresh.
class StatisticsViewTest : public ::testing::Test {
  protected:
    WindowLayout layout;
    StatisticsSnapshot snapshot;
    StatisticsInputs inputs = NoCall();

    StatisticsViewTest() { layout.SetInitialPosition(ViewWindow::Statistics, 100, 10); }
};

TEST_F(StatisticsViewTest, FixedFramelessWindowAtItsStoredPlace) {
    StatisticsView view(nullptr, layout, snapshot, [this] { return inputs; });
    EXPECT_EQ(view.windowTitle(), "Statistics View");
    EXPECT_TRUE(view.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(view.geometry(), QRect(100, 10, 479, 310));
    // Recorded edges are left, top, right and bottom, with right and bottom just past the window:
    // 100 + 479 = 579 and 10 + 310 = 320. QRect::right() would give 578.
    EXPECT_EQ(layout.Recorded(ViewWindow::Statistics), (SnapRect{100, 10, 579, 320}));
    view.show();
    view.move(120, 30);
    EXPECT_EQ(layout.Recorded(ViewWindow::Statistics), (SnapRect{120, 30, 599, 340}));
}

TEST_F(StatisticsViewTest, IgnoresTheWindowClose) {
    StatisticsView view(nullptr, layout, snapshot, [this] { return inputs; });
    view.show();
    // QWidget::close() returns false when the close event was ignored.
    EXPECT_FALSE(view.close());
    EXPECT_TRUE(view.isVisible());
}

TEST_F(StatisticsViewTest, RefreshInvalidatesOnlyTheChangedCells) {
    RecordingView view(nullptr, layout, snapshot, [this] { return inputs; });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The first refresh and the events after it use up the repaints of a fresh snapshot. Setting
    // the partner height to 0 then ends the standing repaint of that cell, and clearing the record
    // leaves only the region of the one rate changed next.
    view.StatsRefresh();
    QCoreApplication::processEvents();
    inputs.partnerHeight = 0;
    view.StatsRefresh();
    QCoreApplication::processEvents();
    view.painted = QRegion();
    SetRateAt(inputs.stats, 6, 2048);
    EXPECT_EQ(view.StatsRefresh(), std::vector<QRect>{QRect(375, 69, 94, 16)});
    // A repaint is delivered later through the event loop, so the test waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(!view.painted.isEmpty(), 5000);
    EXPECT_EQ(view.painted, QRegion(375, 69, 94, 16));
}

TEST_F(StatisticsViewTest, SnapshotSurvivesTheWindow) {
    {
        StatisticsView view(nullptr, layout, snapshot, [this] { return inputs; });
        view.StatsRefresh();
    }
    StatisticsView again(nullptr, layout, snapshot, [this] { return inputs; });
    // A snapshot starting afresh would report all 32 rectangles again.
    EXPECT_EQ(again.StatsRefresh().size(), 1u);  // only the partner cell
}

TEST_F(StatisticsViewTest, PaintsTheCellTextsInTheirColour) {
    inputs.established = true;
    SetRateAt(inputs.stats, 3, 29200);
    StatisticsView view(nullptr, layout, snapshot, [this] { return inputs; });
    // grab() renders the widget into a pixmap, so the window need not be shown.
    const QImage shot = view.grab().toImage();
    // Counts only pixels of exactly the text colour, so blended edge pixels of smoothed glyphs are
    // left out. QRect's right and bottom are inclusive, hence the <= in both loops.
    auto textPixels = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixelColor(x, y) == QColor(255, 255, 192)) ++n;
        return n;
    };
    EXPECT_GT(textPixels(QRect(375, 53, 94, 16)), 0);   // "28.5 kbps"
    EXPECT_EQ(textPixels(QRect(375, 100, 94, 16)), 0);  // between rows
}

TEST_F(StatisticsViewTest, SnapsToTheMainWindowWhileDragged) {
    // Only the recorded rectangle matters for snapping, so no main window has to exist.
    layout.Record(ViewWindow::Main, {100, 340, 780, 877});
    StatisticsView view(nullptr, layout, snapshot, [this] { return inputs; });
    view.move(100, 0);  // bottom at 310, 30 above the main window
    view.show();
    view.Dragger()->Press({200, 100});
    view.Dragger()->MoveTo({200, 120});  // gap 10
    EXPECT_EQ(view.y(), 20);
    // 22 px below the press point would put the top at 22 and the bottom at 332. The remaining 8
    // px are closed by snapping, which moves the top to 30, whereas a gap of 10 was left alone.
    view.Dragger()->MoveTo({200, 122});  // gap 8 while closing in
    EXPECT_EQ(view.y(), 30);             // bottom touches the main window's top
    view.Dragger()->Release();
}

}  // namespace
}  // namespace vorma
