// The strip of port tiles, offscreen: a click or a key on a tile names its index, the tile
// shown is marked (and only by the data), each state has its colour and the ones that need the
// official stand out, names of a UTF-8 logger list come out right, a tile is repainted only
// when what it shows changed, and the strip keeps its height from 2 to 16 tiles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "support/PortStates.h"
#include "views/QtPortTiles.h"

namespace {

TPortTile Tile(const std::string& port, const TPortState& state) {
  return PortTileOf(port, state);
}

TPortTile Tile(const std::string& port, TPortPhase phase) {
  return Tile(port, PortState(phase));
}

// Five ports in five states, the second one shown.
std::vector<TPortTile> FivePorts() {
  TPortState reading = PortState(TPortPhase::ppDOWNLOADING, "SN12", "012", "Bob Sample");
  reading.progress.phase = TTransferProgress::tpTRACK;
  reading.progress.points = 612;
  reading.progress.bytes = 20000;
  TPortState incomplete = PortState(TPortPhase::ppINCOMPLETE, "SN31", "031", "Carla Test");
  incomplete.end = TTransferEnd();
  incomplete.end->how = deINCOMPLETE;
  incomplete.end->missing.trackFrames = 1;
  incomplete.end->missing.trackPoints = 3;
  TPortState failed = PortState(TPortPhase::ppFAILED);
  failed.end = TTransferEnd();
  failed.end->how = deSTALLED;
  std::vector<TPortTile> tiles = {
      Tile("/dev/ttyUSB0", PortState(TPortPhase::ppWHOLE, "SN7", "007", "Anna Example")),
      Tile("/dev/ttyUSB1", reading),
      Tile("/dev/ttyUSB2", TPortPhase::ppWAITING),
      Tile("/dev/ttyUSB3", incomplete),
      Tile("/dev/ttyUSB4", failed),
  };
  tiles[1].shown = true;
  return tiles;
}

std::vector<TPortTile> Ports(int count) {
  std::vector<TPortTile> tiles;
  for (int i = 0; i < count; ++i)
    tiles.push_back(Tile("/dev/ttyUSB" + std::to_string(i), TPortPhase::ppWAITING));
  return tiles;
}

// A strip in a window of `width` pixels, shown.
struct Strip {
  QWidget window;
  QtPortTiles* tiles;
  explicit Strip(int width = 1200) {
    auto* layout = new QVBoxLayout(&window);
    tiles = new QtPortTiles;
    layout->addWidget(tiles);
    layout->addStretch(1);
    window.resize(width, 300);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  QImage Picture(int index) {
    QApplication::processEvents();
    return tiles->Tile(index)->grab().toImage();
  }
};

// Counts the paints of each widget it watches.
class PaintCounter : public QObject {
 public:
  std::map<QObject*, int> paints;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
};

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
         std::abs(qBlue(a) - qBlue(b)) <= 2;
}

}  // namespace

TEST(PortTiles, ClickOrKeyOnATileNamesItsIndex) {
  Strip strip;
  strip.tiles->SetTiles(FivePorts());
  ASSERT_EQ(strip.tiles->Count(), 5);
  QSignalSpy clicked(strip.tiles, &QtPortTiles::TileClicked);
  for (int i : {3, 0, 4}) {
    QTest::mouseClick(strip.tiles->Tile(i), Qt::LeftButton, {},
                      strip.tiles->Tile(i)->rect().center());
    ASSERT_EQ(clicked.size(), 1) << "tile " << i;
    EXPECT_EQ(clicked.takeFirst().at(0).toInt(), i);
  }
  // The keyboard: Tab goes from tile to tile, Enter, Return and space press the one focused.
  QApplication::processEvents();
  strip.tiles->Tile(0)->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), strip.tiles->Tile(0));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), strip.tiles->Tile(1));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    QTest::keyClick(strip.tiles->Tile(1), key);
    ASSERT_EQ(clicked.size(), 1) << "key " << key;
    EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 1);
  }
  QTest::keyClick(strip.tiles->Tile(1), Qt::Key_A);
  EXPECT_EQ(clicked.size(), 0) << "another key presses nothing";

  // After the strip shrinks and grows again, the indices are still the ports'.
  strip.tiles->SetTiles(Ports(2));
  strip.tiles->SetTiles(Ports(4));
  QApplication::processEvents();
  QTest::mouseClick(strip.tiles->Tile(3), Qt::LeftButton, {},
                    strip.tiles->Tile(3)->rect().center());
  ASSERT_EQ(clicked.size(), 1);
  EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 3);
}

TEST(PortTiles, TheTileShownIsMarkedByTheDataAlone) {
  Strip strip;
  strip.tiles->SetTiles(FivePorts());
  auto marked = [&] {
    std::vector<int> m;
    for (int i = 0; i < strip.tiles->Count(); ++i)
      if (strip.tiles->Tile(i)->isChecked()) m.push_back(i);
    return m;
  };
  EXPECT_EQ(marked(), std::vector<int>{1});
  // The mark is drawn: a dark frame inside the border, on the tile shown and on no other.
  const QPoint onFrame(5, strip.tiles->Tile(1)->height() / 2);
  const QRgb frame = strip.Picture(1).pixel(onFrame);
  EXPECT_LT(qGray(frame), 60);
  EXPECT_TRUE(Near(strip.Picture(2).pixel(onFrame), TileLook(TTileState::tsWAITING).background));
  // A click asks; it does not move the mark. The next tiles do.
  QTest::mouseClick(strip.tiles->Tile(4), Qt::LeftButton, {},
                    strip.tiles->Tile(4)->rect().center());
  EXPECT_EQ(marked(), std::vector<int>{1});
  auto tiles = FivePorts();
  tiles[1].shown = false;
  tiles[4].shown = true;
  strip.tiles->SetTiles(tiles);
  EXPECT_EQ(marked(), std::vector<int>{4});
  EXPECT_LT(qGray(strip.Picture(4).pixel(onFrame)), 60);
  EXPECT_FALSE(Near(strip.Picture(1).pixel(onFrame), frame));
  EXPECT_NE(strip.tiles->Tile(4)->accessibleDescription().indexOf("shown"), -1);
}

TEST(PortTiles, EachStateHasItsColourAndTheOnesThatNeedTheOfficialStandOut) {
  struct Case {
    TTileState state;
    const char* colour;
  };
  const Case cases[] = {
      {TTileState::tsWAITING, "grey"},      {TTileState::tsIDENTIFYING, "blue"},
      {TTileState::tsTRANSFERRING, "blue"}, {TTileState::tsCOMPLETE, "green"},
      {TTileState::tsATTENTION, "orange"},  {TTileState::tsFAILED, "red"},
      {TTileState::tsREADY, "pale"},        {TTileState::tsSAVED_INCOMPLETE, "amber"},
  };
  Strip strip;
  std::vector<TPortTile> tiles;
  for (const Case& c : cases) {
    TPortTile tile = Tile("COM9", TPortPhase::ppFAILED);
    tile.look = c.state;
    tiles.push_back(tile);
  }
  strip.tiles->SetTiles(tiles);
  std::map<TTileState, int> borders;
  std::map<TTileState, QRgb> backgrounds;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(kTileStateNames[static_cast<size_t>(c.state)]);
    const QImage picture = strip.Picture(static_cast<int>(i));
    const int middle = picture.height() / 2;
    const QRgb background = picture.pixel(QtPortTileButton::kTextInsetPx - 1, middle);
    const int r = qRed(background), g = qGreen(background), b = qBlue(background);
    const std::string colour = c.colour;
    if (colour == "grey") {
      EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 12);
    } else if (colour == "blue") {
      EXPECT_GT(b, r + 30);
      EXPECT_GT(b, g);
    } else if (colour == "green") {
      EXPECT_GT(g, r + 30);
      EXPECT_GT(g, b + 30);
    } else if (colour == "orange") {
      EXPECT_GT(r, g + 40);
      EXPECT_GT(g, b + 40);
    } else if (colour == "red") {
      EXPECT_GT(r, g + 80);
      EXPECT_LT(std::abs(g - b), 30);
    } else if (colour == "pale") {
      // Calm: light, and no red in it.
      EXPECT_GT(std::min({r, g, b}), 200);
      EXPECT_GE(g, r);
    } else if (colour == "amber") {
      EXPECT_GT(r, b + 80);
      EXPECT_GT(g, b + 40);
    }
    // The border as drawn: its width in pixels from the left edge, in a colour of its own.
    const QRgb border = picture.pixel(0, middle);
    EXPECT_FALSE(Near(border, background));
    int width = 0;
    while (width < picture.width() / 2 && picture.pixel(width, middle) == border) ++width;
    borders[c.state] = width;
    backgrounds[c.state] = background;
  }
  // The tile that needs the official has the broadest border and a colour no other has.
  for (const auto& [state, width] : borders) {
    if (state == TTileState::tsATTENTION) continue;
    EXPECT_GT(borders[TTileState::tsATTENTION], width) << kTileStateNames[size_t(state)];
    EXPECT_FALSE(Near(backgrounds[TTileState::tsATTENTION], backgrounds[state]));
  }
  EXPECT_GE(borders[TTileState::tsATTENTION], 3);
  EXPECT_GT(borders[TTileState::tsFAILED], borders[TTileState::tsCOMPLETE]);
  // The two that need nothing more of the official do not shout.
  EXPECT_EQ(borders[TTileState::tsREADY], borders[TTileState::tsCOMPLETE]);
  EXPECT_EQ(borders[TTileState::tsSAVED_INCOMPLETE], borders[TTileState::tsCOMPLETE]);
  EXPECT_FALSE(TileLook(TTileState::tsREADY).bold);
  EXPECT_TRUE(TileLook(TTileState::tsATTENTION).bold);
  EXPECT_FALSE(TileLook(TTileState::tsCOMPLETE).bold);
}

TEST(PortTiles, NamesOfTheLoggerListInTheirEncodingAndEveryTextForScreenReaders) {
  Strip strip;
  bool utf8 = true;
  strip.tiles->namesInUtf8 = [&utf8] { return utf8; };
  // UTF-8 names; the port and the words are the core's Latin-1 bytes all the same.
  TPortState reading =
      PortState(TPortPhase::ppDOWNLOADING, "SN25", "025", "Zo\xc3\xab M\xc3\xbcller");
  reading.progress.phase = TTransferProgress::tpTRACK;
  reading.progress.points = 1234;
  reading.progress.pass = 2;
  reading.progress.damagedFrames = 1;
  reading.round = 2;
  std::vector<TPortTile> tiles = {
      Tile("/dev/ttyUSB0", reading),
      Tile("/dev/ttyUSB1", TPortPhase::ppWAITING),
  };
  strip.tiles->SetTiles(tiles);
  QtPortTileButton* tile = strip.tiles->Tile(0);
  EXPECT_EQ(tile->accessibleName(), QString::fromUtf8("/dev/ttyUSB0: 025 Zoë Müller"));
  EXPECT_EQ(tile->accessibleDescription(),
            QString::fromUtf8("transferring, track: 1,234 points, pass 2, 1 damaged frame, "
                              "Round 2 of 3"));
  EXPECT_EQ(tile->Shown().competitor, QString::fromUtf8("025 Zoë Müller"));
  // No competitor yet: the words stand in its place.
  EXPECT_EQ(strip.tiles->Tile(1)->accessibleName(), "/dev/ttyUSB1: Waiting for a logger");
  EXPECT_EQ(strip.tiles->Tile(1)->accessibleDescription(), "waiting");
  EXPECT_NE(strip.tiles->Tile(1)->toolTip().indexOf("Waiting for a logger"), -1);

  // A Latin-1 list: the same letters as one byte each.
  utf8 = false;
  tiles[0].state.logger.names = "Zo\xeb M\xfcller";
  strip.tiles->SetTiles(tiles);
  EXPECT_EQ(tile->Shown().competitor, QString::fromUtf8("025 Zoë Müller"));
  // Without the switch, UTF-8 bytes are read as Latin-1, which is why the switch exists.
  strip.tiles->namesInUtf8 = nullptr;
  tiles[0].state.logger.names = "Zo\xc3\xab";
  strip.tiles->SetTiles(tiles);
  EXPECT_EQ(tile->Shown().competitor, QString::fromUtf8("025 ZoÃ«"));
}

TEST(PortTiles, ATileIsRepaintedOnlyWhenWhatItShowsChanged) {
  Strip strip;
  std::vector<TPortTile> tiles = FivePorts();
  strip.tiles->SetTiles(tiles);
  QApplication::processEvents();
  PaintCounter counter;
  for (int i = 0; i < strip.tiles->Count(); ++i) strip.tiles->Tile(i)->installEventFilter(&counter);
  // Idle: a paint that should not come is given the time to come.
  QTest::qWait(50);
  counter.paints.clear();
  QTest::qWait(50);
  for (auto [w, n] : counter.paints)
    ADD_FAILURE() << "idle " << w->objectName().toStdString() << " " << n;
  // What the change paints, and the time for a paint it should not make.
  auto settle = [&] {
    counter.paints.clear();
    QApplication::processEvents();
    QTest::qWait(20);
    QApplication::processEvents();
  };
  // The same tiles again, as the logic hands them over on every byte: nothing is painted.
  strip.tiles->SetTiles(FivePorts());
  settle();
  for (auto [w, n] : counter.paints) ADD_FAILURE() << w->objectName().toStdString() << " " << n;
  // One port's progress moves: that tile alone.
  tiles[1].state.progress.points = 613;
  strip.tiles->SetTiles(tiles);
  settle();
  EXPECT_EQ(counter.paints.size(), 1u);
  EXPECT_EQ(counter.paints[strip.tiles->Tile(1)], 1);
  // Each field counts, the state and the mark as much as the texts.
  struct Change {
    const char* what;
    std::function<void(TPortTile&)> apply;
  };
  const Change changes[] = {
      {"port", [](TPortTile& t) { t.port = "/dev/ttyACM0"; }},
      {"competitor", [](TPortTile& t) { t.state.logger.id = "099"; }},
      {"words", [](TPortTile& t) { t.state.end->missing.trackPoints = 4; }},
      {"state", [](TPortTile& t) { t.look = TTileState::tsIDENTIFYING; }},
      {"shown", [](TPortTile& t) { t.shown = !t.shown; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply(tiles[3]);
    strip.tiles->SetTiles(tiles);
    settle();
    EXPECT_EQ(counter.paints.size(), 1u);
    EXPECT_EQ(counter.paints[strip.tiles->Tile(3)], 1);
  }
}

TEST(PortTiles, FromTwoToSixteenTilesTheStripKeepsItsHeightAndScrollsToTheTileShown) {
  Strip strip(700);
  int height = -1;
  for (int count : {2, 5, 16}) {
    SCOPED_TRACE(count);
    std::vector<TPortTile> tiles = Ports(count);
    tiles.back().shown = true;
    strip.tiles->SetTiles(tiles);
    QApplication::processEvents();
    if (height < 0) height = strip.tiles->height();
    EXPECT_EQ(strip.tiles->height(), height);
    ASSERT_EQ(strip.tiles->Count(), count);
    // Every tile whole in height, however many: the scroll bar has room of its own.
    const QtPortTileButton* last = strip.tiles->Tile(count - 1);
    EXPECT_EQ(last->height(), last->TileHeight());
    EXPECT_GE(last->width(), QtPortTileButton::kMinWidthPx);
    const QWidget* viewport = strip.tiles->Scroll->viewport();
    const int bar = strip.tiles->Scroll->horizontalScrollBar()->isVisible()
                        ? strip.tiles->Scroll->horizontalScrollBar()->height()
                        : 0;
    EXPECT_LE(viewport->height() + bar, strip.tiles->height());
    EXPECT_GE(viewport->height(), last->height());
    // The tile shown comes into view.
    auto inView = [&] { return QRect(last->mapTo(viewport, QPoint(0, 0)), last->size()); };
    (void)QTest::qWaitFor([&] { return viewport->rect().contains(inView()); }, 10000);
    EXPECT_TRUE(viewport->rect().contains(inView())) << inView().x() << " of " << viewport->width();
  }
  EXPECT_TRUE(strip.tiles->Scroll->horizontalScrollBar()->isVisible())
      << "16 tiles do not fit into 700 pixels";

  // In a larger font (the window's own, set after the strip was made) the tiles and the strip
  // grow together: four lines still fit.
  QFont large = strip.tiles->font();
  large.setPixelSize(QFontInfo(large).pixelSize() * 2);
  strip.tiles->setFont(large);
  QApplication::processEvents();
  const QtPortTileButton* tile = strip.tiles->Tile(0);
  EXPECT_GE(tile->height(), 4 * QFontMetrics(large).lineSpacing());
  EXPECT_GT(strip.tiles->height(), height);
  EXPECT_GE(strip.tiles->Scroll->viewport()->height(), tile->height());
}

// The longest words of each state, in a tile at its least width: whole on the lines the tile
// has free, or in a shorter form; the whole words when the tile is broad enough for them.
TEST(PortTiles, TheWordsAreWholeAtTheLeastWidth) {
  const auto ended = [](TPortPhase phase, TDownloadEnd how, bool heldAgain) {
    TPortState state = PortState(phase, "SN31", "031", "Carla Test");
    state.end = TTransferEnd();
    state.end->how = how;
    state.end->missing.eventFrames = 2;
    state.end->missing.trackFrames = 3;
    state.end->missing.trackPoints = 12345;
    state.end->writeError = "No space left on device";
    state.heldAgain = heldAgain;
    return state;
  };
  const auto saved = [](TPortSaveKind kind, bool automatic) {
    TPortState state = PortState(TPortPhase::ppWHOLE, "SN44", "044", "Dora Lang");
    TPortSave save;
    save.task = "01";
    save.kind = kind;
    save.automatic = automatic;
    save.file = "044T01V1_Dora_Lang_Karlsson.igc";
    save.reason = "the task window holds no track point of the flight";
    state.saves.push_back(save);
    return state;
  };
  TPortState problem = PortState(TPortPhase::ppPORT_PROBLEM);
  problem.problem = "Permission denied: the desk's user is not in the group dialout";
  const struct {
    const char* legend;
    TPortState state;
  } cases[] = {
      {"incomplete, events and track, the official to force",
       ended(TPortPhase::ppINCOMPLETE, deINCOMPLETE, false)},
      {"incomplete, read again by itself", ended(TPortPhase::ppINCOMPLETE, deINCOMPLETE, true)},
      {"stalled", ended(TPortPhase::ppFAILED, deSTALLED, false)},
      {"unexpected data", ended(TPortPhase::ppFAILED, deUNEXPECTED, true)},
      {"automatic file not written", ended(TPortPhase::ppFAILED, deCOMPLETE, false)},
      {"whole, logger not in the list", PortState(TPortPhase::ppWHOLE, "123456")},
      {"saved, a long file name", saved(TPortSaveKind::psSAVED, false)},
      {"saved incomplete", saved(TPortSaveKind::psSAVED_INCOMPLETE, false)},
      {"not saved automatically", saved(TPortSaveKind::psNOT_SAVED, true)},
      {"save failed", saved(TPortSaveKind::psFAILED, false)},
      {"port problem", problem},
  };
  QtPortTiles texts;  // only for its texts
  const QFont font = texts.font();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    texts.SetTiles({Tile("/dev/ttyUSB0", c.state)});
    const QtPortTileButton::TShown& shown = texts.Tile(0)->Shown();
    const QStringList forms = QStringList{shown.words} + shown.shorter;
    const auto words = [&](int width) {
      QStringList drawn;
      for (const QtPortTileButton::TLine& line : QtPortTileButton::LinesFor(shown, font, width)) {
        EXPECT_FALSE(line.elided) << width << " px: " << line.text.toStdString();
        drawn << line.text;
      }
      const QString all = drawn.join(QLatin1Char(' '));
      for (const QString& form : forms)
        if (all.endsWith(form)) return form;
      ADD_FAILURE() << width << " px: " << drawn.join(QLatin1Char('|')).toStdString();
      return QString();
    };
    const int least = QtPortTileButton::kMinWidthPx - 2 * QtPortTileButton::kTextInsetPx;
    words(least);
    EXPECT_EQ(words(4 * QtPortTileButton::kMaxWidthPx), shown.words);
    EXPECT_TRUE(texts.Tile(0)->toolTip().contains(shown.words));
  }
  // Narrower than any tile, the shortest form is cut, and says so.
  texts.SetTiles({Tile("/dev/ttyUSB0", cases[0].state)});
  const auto tiny = QtPortTileButton::LinesFor(texts.Tile(0)->Shown(), font, 20);
  EXPECT_TRUE(std::any_of(tiny.begin(), tiny.end(), [](const auto& line) { return line.elided; }));
}

// With TARVELO_GUIDE_SHOTS set to a folder, the strip of five ports in five states is pictured
// there (port-tiles.png), to be looked at; the third has the keyboard focus.
TEST(PortTiles, Picture) {
  const char* dir = std::getenv("TARVELO_GUIDE_SHOTS");
  if (!dir || !*dir) GTEST_SKIP() << "TARVELO_GUIDE_SHOTS names no folder";
  Strip strip(1200);
  strip.tiles->SetTiles(FivePorts());
  QApplication::processEvents();
  strip.tiles->Tile(2)->setFocus(Qt::TabFocusReason);  // the keyboard's tile, as Tab leaves it
  QApplication::processEvents();
  EXPECT_TRUE(strip.tiles->Tile(2)->hasFocus());
  EXPECT_TRUE(strip.tiles->grab().save(QString::fromLocal8Bit(dir) + "/port-tiles.png"));
}
