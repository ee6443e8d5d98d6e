// The content-stream interpreter: runs a page's content (and the forms it draws) and collects one
// Glyph per shown code that decodes to text, one PlacedImage per image drawn, and one Rule per
// horizontal or vertical line painted (a table's borders). Of paths only such lines are kept;
// colours and clipping are not interpreted, and of marked content only the text a span gives its
// glyphs (/ActualText).
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_limits.h"
#include "formats/pdf/fonts/font.h"
#include "formats/pdf/page/geom.h"
#include "formats/pdf/syntax/objects.h"
#include "formats/pdf/syntax/tokenizer.h"

namespace brevora::pdf {

struct Glyph {
    // Every member has its value below. A constructor of its own (not `= default`) keeps a glyph made
    // in place, as the content interpreter makes each, from being cleared whole before those are set.
    Glyph() {}
    std::string text;
    std::shared_ptr<const std::string> link;
    float x = 0, y = 0;  // origin in the glyph's reading frame
    float advance = 0;
    // The part of `advance` that character and word spacing add: word gaps are judged on the
    // glyph's own width, since justifying producers spread lines with character spacing.
    float spacing = 0;
    float size = 0;
    // The least gap before the glyph that reads as a word space (same units as x); the line
    // assembly's general threshold applies when this is larger.
    float word_gap = INFINITY;
    // The text-showing operation that drew the glyph, counted on the page: one string, or one
    // TJ array, is one run.
    uint32_t run = 0;
    bool bold = false, italic = false;
    bool mono = false;  // set in a fixed-pitch face
    // 0 upright, 1 +90, 2 upside down, 3 -90; from SLANTED on, text at an angle (a stamp, a
    // diagonal watermark): its baseline turned SLANT_STEP degrees anticlockwise for each step past
    // SLANTED, and x and y measured along and across that baseline.
    uint8_t direction = 0;
};

inline constexpr uint8_t SLANTED = 4;
inline constexpr float SLANT_STEP = 1.5f;

// The page-space position of a glyph's origin.
inline void page_position(const Glyph& g, float& px, float& py) {
    switch (g.direction) {
        case 0: px = g.x, py = g.y; return;
        case 1: px = -g.y, py = g.x; return;
        case 2: px = -g.x, py = -g.y; return;
        case 3: px = g.y, py = -g.x; return;
        default: break;
    }
    const float turn = static_cast<float>(g.direction - SLANTED) * SLANT_STEP * 0.017453292f;
    const float c = std::cos(turn), s = std::sin(turn);
    px = g.x * c - g.y * s;
    py = g.x * s + g.y * c;
}

struct PlacedImage {
    ObjId id;
    float top = 0, left = 0, width = 0, height = 0;
};

// A horizontal (x0..x1 at y0 == y1) or vertical (y0..y1 at x0 == x1) line in page space, stroked
// or filled as a thin rectangle; x0 <= x1 and y0 <= y1.
struct Rule {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool horizontal() const { return y0 == y1; }
};

struct PageContent {
    std::vector<Glyph> glyphs;
    std::vector<PlacedImage> images;
    std::vector<Rule> rules;
};

// A form XObject's /Matrix; the identity when it has none.
Matrix form_matrix(const Obj& form);

// A form's operations as tokenized (those the interpreter acts on), to run it again without
// decoding and reading it again; how its run ended, and what it cost to read.
struct RecordedForm {
    std::vector<std::pair<uint16_t, uint32_t>> steps;  // operator, operand count
    std::vector<content::Operand> operands;           // every step's, in turn
    size_t raw_size = 0;  // the content's bytes, charged to the document's budget on every run
    size_t bytes = 0;     // about what the record holds
    bool ok = false, cut_short = false;
    bool closed = false;  // the run reached the end of the content
    bool kept = true;     // within its bounds so far

    void add(uint16_t code, std::span<const content::Operand> ops);
    void close(size_t raw, bool whole, bool short_cut);
};

class Extractor {
public:
    Extractor() = default;
    // A smaller document content budget than the default (tests).
    explicit Extractor(size_t content_budget) : content_budget_(content_budget) {}

    // Runs a page's content; the budgets of the page (form runs, glyphs) start fresh here, the
    // document's content budget carries over from page to page. With the document's `parser`, the
    // forms' resources and fonts held in object streams are read alone (see get_alone).
    void run_page(std::string_view content, const Obj& resources, const Matrix& ctm, PageContent& out,
                  const Parser& parser = Parser());

    // Runs a form (an annotation's appearance) drawn by `ctm` after the page's content: the page's
    // budgets carry on. `resources` serve a form that has none of its own.
    void run_form(const Obj& form, const Obj& resources, const Matrix& ctm, PageContent& out);

    // Shows a string in `font` at `size`, with `text_ctm` taking text space to the page.
    void show_string(const std::shared_ptr<const Font>& font, float size, std::string_view bytes,
                     const Matrix& text_ctm, PageContent& out);

    size_t fonts_cached() const { return fonts_.size(); }

private:
    class Run;
    // What a resource name draws: a form, an image, or nothing to draw.
    struct XObject {
        enum class Kind : uint8_t { None, Form, Image };
        Kind kind = Kind::None;
        Obj entry;
        ObjId id;
    };

    // The form a content stream belongs to, if any, and where to keep its operations, if anywhere.
    struct FormRun {
        const Obj* form;
        RecordedForm* record;
    };
    // Runs one content stream (the page's, or a form's) with its own text state and stacks;
    // `of.record`, when given, keeps its operations. A form's own resources, when `of.form` has
    // any, serve instead of `resources`.
    void run_inner(std::string_view content, const Obj& resources, Matrix& ctm, PageContent& out,
                   std::vector<ObjId>& forms, FormRun of = {nullptr, nullptr});
    // Runs a recorded form's operations as run_inner ran them.
    void replay(RecordedForm& form, const Obj& resources, const Obj& dict, Matrix& ctm, PageContent& out,
                std::vector<ObjId>& forms);
    // Charges a run of `raw_size` bytes to the document's content budget; false when it does not fit.
    bool in_budget(size_t raw_size);
    void draw_xobject(const XObject& x, const Obj& resources, const Matrix& ctm, PageContent& out,
                      std::vector<ObjId>& forms);
    void run_form(const Obj& form, ObjId id, const Obj& resources, const Matrix& ctm, PageContent& out,
                  std::vector<ObjId>& forms);

    std::map<ObjId, std::shared_ptr<const Font>> fonts_;
    const Parser* parser_ = nullptr;  // the document's, while a page runs
    size_t content_budget_ = limits::PDF_CONTENT_BYTES_PER_DOCUMENT_MAX;
    size_t content_bytes_ = 0;  // interpreted in this document so far
    size_t form_runs_ = 0;      // on the current page
    size_t page_glyphs_ = 0;    // kept on the current page
    size_t page_images_ = 0;
    size_t page_rules_ = 0;
    uint32_t page_runs_ = 0;    // text-showing operations run on the current page
    size_t glyph_hint_ = 0;     // room for the next page's glyphs
    // Runs with an /ActualText span open: the glyphs they draw are kept even without text, to be
    // given the span's.
    uint32_t actual_text_open_ = 0;
    std::set<ObjId> drawn_once_;              // forms run once so far
    std::map<ObjId, RecordedForm> recorded_;  // forms run again, kept for the runs after
    size_t recorded_bytes_ = 0;
};

}  // namespace brevora::pdf
