#include "format_table.h"

#include "formats/csv/csv.h"
#include "formats/doc/doc.h"
#include "formats/docx/docx.h"
#include "formats/mail/mail.h"
#include "formats/epub/epub.h"
#include "formats/html/html.h"
#include "formats/ipynb/ipynb.h"
#include "formats/json/json.h"
#include "formats/md/md.h"
#include "formats/msg/msg.h"
#include "formats/odf/odf.h"
#include "formats/pdf/pdf.h"
#include "formats/ppt/ppt.h"
#include "formats/pptx/pptx.h"
#include "formats/rtf/rtf.h"
#include "formats/txt/txt.h"
#include "formats/spreadsheet/spreadsheet.h"

namespace brevora {

namespace {

// In the order the Python module registers their functions.
constexpr const formats::Format* FORMATS[] = {
    &docx::FORMAT,
    &doc::FORMAT,
    &csv::FORMAT,
    &html::FORMAT,
    &md::FORMAT,
    &msg::FORMAT,
    &mail::FORMAT,
    &odf::FORMAT,
    &json::FORMAT,
    &epub::FORMAT,
    &ipynb::FORMAT,
    &rtf::FORMAT,
    &pdf::FORMAT,
    &ppt::FORMAT,
    &pptx::FORMAT,
    &txt::FORMAT,
    &spreadsheet::FORMAT,
};

}  // namespace

std::span<const formats::Format* const> format_table() { return FORMATS; }

const formats::Format* format_for_extension(std::string_view ext) {
    for (const formats::Format* f : FORMATS)
        if (f->claims(ext)) return f;
    return nullptr;
}

}  // namespace brevora
