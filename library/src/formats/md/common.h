// The routines every Markdown mode shares (namespace md::common): decoding, the block parser,
// line rules, headings, inline stripping and regrouping at blank lines.
#pragma once

#include "formats/md/block.h"
#include "formats/md/block_parser.h"
#include "formats/md/headings.h"
#include "formats/md/inline_strip.h"
#include "formats/md/line_rules.h"
#include "formats/md/regroup.h"
