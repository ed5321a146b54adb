// The 6x10 font table: row and bit layout, the cell metrics and the line-drawing glyphs.
#include "psp_font.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr int ROWS = 10;
constexpr int LEFT = 0x20;  // bit of the leftmost column
constexpr int RIGHT = 0x01; // bit of the rightmost column

// The ten row bytes of a character code.
const uint8_t *glyph(int code)
{
    return psp_font_6x10 + code * ROWS;
}

// Bits of the glyph's rows or'ed together: which columns it uses.
int columns_used(int code)
{
    int used = 0;
    for (int r = 0; r < ROWS; r++) {
        used |= glyph(code)[r];
    }
    return used;
}

// True when row r of the glyph has a pixel set.
bool row_used(int code, int r)
{
    return glyph(code)[r] != 0;
}

// True when the glyph has no pixel set.
bool blank(int code)
{
    return columns_used(code) == 0;
}

// The glyph as text, one line per row, for failure messages.
std::string picture(int code)
{
    std::string text;
    for (int r = 0; r < ROWS; r++) {
        for (int bit = LEFT; bit != 0; bit >>= 1) {
            text += (glyph(code)[r] & bit) ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

TEST(FontTable, RowBytesUseOnlyTheSixLowBits)
{
    for (int i = 0; i < 2560; i++) {
        EXPECT_EQ(psp_font_6x10[i] & 0xC0, 0) << "code " << i / ROWS << " row " << i % ROWS;
    }
}

TEST(FontTable, CapitalsAndDigitsStandOnRowsOneToSeven)
{
    for (int code : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        EXPECT_FALSE(row_used(code, 0)) << picture(code);
        EXPECT_TRUE(row_used(code, 1)) << picture(code);
        EXPECT_TRUE(row_used(code, 7)) << picture(code);
        EXPECT_FALSE(row_used(code, 9)) << picture(code);
        if (code != 'Q') {
            EXPECT_FALSE(row_used(code, 8)) << picture(code);
        }
    }
    EXPECT_TRUE(row_used('Q', 8)) << "the tail of Q\n" << picture('Q');
}

TEST(FontTable, DescendersReachTheLastRowsAndOtherSmallLettersDoNot)
{
    const std::string descending = "gjpqy";
    for (int code = 'a'; code <= 'z'; code++) {
        bool descends = descending.find((char)code) != std::string::npos;
        EXPECT_EQ(row_used(code, 8) || row_used(code, 9), descends) << picture(code);
        EXPECT_FALSE(row_used(code, 0)) << picture(code);
    }
}

TEST(FontTable, OrdinaryGlyphsLeaveTheRightmostColumnEmpty)
{
    // Only the line-drawing glyphs and << >> 1/4 1/2 AE ae may touch it.
    const std::string wide = "\xAB\xBB\xBC\xBD\xC6\xE6";
    for (int code = 32; code < 256; code++) {
        if (wide.find((char)code) != std::string::npos) {
            EXPECT_TRUE(columns_used(code) & RIGHT) << code << "\n" << picture(code);
        } else {
            EXPECT_FALSE(columns_used(code) & RIGHT) << code << "\n" << picture(code);
        }
    }
}

TEST(FontTable, PrintableCharactersHaveGlyphsAndTheGapIsBlank)
{
    EXPECT_TRUE(blank(' '));
    for (int code = 33; code <= 126; code++) {
        EXPECT_FALSE(blank(code)) << code;
    }
    for (int code = 127; code <= 160; code++) {
        EXPECT_TRUE(blank(code)) << code << "\n" << picture(code);
    }
    for (int code = 161; code <= 255; code++) {
        EXPECT_FALSE(blank(code)) << code;
    }
}

TEST(FontTable, CodeZeroIsADottedBox)
{
    // Every pixel lies on the border of the glyph's bounding box, and no two touch in a row.
    int top = -1;
    int bottom = -1;
    for (int r = 0; r < ROWS; r++) {
        if (row_used(0, r)) {
            top = top < 0 ? r : top;
            bottom = r;
        }
    }
    ASSERT_GE(top, 0);
    int used = columns_used(0);
    int left_bit = LEFT;
    while (!(used & left_bit)) {
        left_bit >>= 1;
    }
    int right_bit = used & -used;
    EXPECT_GE(bottom - top, 4) << picture(0);
    EXPECT_GE(left_bit / right_bit, 8) << picture(0);
    for (int r = top; r <= bottom; r++) {
        uint8_t row = glyph(0)[r];
        EXPECT_EQ(row & (row >> 1), 0) << "dotted\n" << picture(0);
        if (r != top && r != bottom) {
            EXPECT_EQ(row & ~(left_bit | right_bit), 0) << "hollow\n" << picture(0);
        }
    }
    EXPECT_TRUE(glyph(0)[top] & left_bit && glyph(0)[top] & right_bit) << picture(0);
}

// The edges of the cell that a line-drawing glyph's strokes reach.
struct LineGlyph {
    int code;
    const char *name;
    bool up, down, left, right;
};

constexpr LineGlyph LINE_GLYPHS[] = {
    {11, "lower right corner", true, false, true, false},
    {12, "upper right corner", false, true, true, false},
    {13, "upper left corner", false, true, false, true},
    {14, "lower left corner", true, false, false, true},
    {15, "cross", true, true, true, true},
    {21, "left tee", true, true, false, true},
    {22, "right tee", true, true, true, false},
    {23, "bottom tee", true, false, true, true},
    {24, "top tee", false, true, true, true},
    {25, "vertical bar", true, true, false, false},
};

TEST(FontTable, LineDrawingGlyphsReachTheEdgesTheyJoin)
{
    for (const LineGlyph &g : LINE_GLYPHS) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(row_used(g.code, 0), g.up) << picture(g.code);
        EXPECT_EQ(row_used(g.code, ROWS - 1), g.down) << picture(g.code);
        EXPECT_EQ((columns_used(g.code) & LEFT) != 0, g.left) << picture(g.code);
        EXPECT_EQ((columns_used(g.code) & RIGHT) != 0, g.right) << picture(g.code);
    }
}

TEST(FontTable, LineDrawingStrokesMeetTheBarAndTheMiddleScanLine)
{
    // Neighbouring cells join up: every vertical stroke lies in the bar's column and every
    // horizontal stroke on the row of the middle scan line (code 18).
    int bar = glyph(25)[0];
    int middle = -1;
    for (int r = 0; r < ROWS; r++) {
        if (glyph(18)[r] == 0x3F) {
            middle = r;
        }
    }
    ASSERT_NE(middle, -1) << picture(18);
    for (const LineGlyph &g : LINE_GLYPHS) {
        SCOPED_TRACE(g.name);
        if (g.up) {
            EXPECT_EQ(glyph(g.code)[0], bar) << picture(g.code);
        }
        if (g.down) {
            EXPECT_EQ(glyph(g.code)[ROWS - 1], bar) << picture(g.code);
        }
        if (g.left) {
            EXPECT_TRUE(glyph(g.code)[middle] & LEFT) << picture(g.code);
        }
        if (g.right) {
            EXPECT_TRUE(glyph(g.code)[middle] & RIGHT) << picture(g.code);
        }
    }
}

TEST(FontTable, ScanLinesFillOneWholeRowEach)
{
    const struct {
        int code;
        int row;
    } cases[] = {{16, 0}, {17, 2}, {18, 5}, {19, 7}, {20, 9}};
    for (const auto &c : cases) {
        for (int r = 0; r < ROWS; r++) {
            EXPECT_EQ(glyph(c.code)[r], r == c.row ? 0x3F : 0) << c.code << "\n" << picture(c.code);
        }
    }
}

} // namespace
