// The HTML reader's shared layer, in one include: tags and element ends, the block scanner, text
// extraction, tables, metadata and the heading stack (all in brevora::html::common).
#pragma once

#include "formats/html/blocks.h"
#include "formats/html/metadata.h"
#include "formats/html/tables.h"
#include "formats/html/tags.h"
#include "formats/html/text.h"
