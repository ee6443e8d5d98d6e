// The register functions of every format's binding file, in the order the module's names are
// pinned in: a format's binding file adds its line here, and nothing else names it.
#pragma once

#include "binding.h"

// STEP(namespace, function) for each register function, in registration order. Comments on what a
// step registers sit beside the function in its binding file.
#define BREVORA_REGISTER_STEPS(STEP) \
    STEP(formats::docx, register_functions) \
    STEP(formats::docx, register_images) \
    STEP(formats::docx, register_markdown) \
    STEP(formats::doc, register_functions) \
    STEP(formats::doc, register_images) \
    STEP(formats::doc, register_markdown) \
    STEP(formats::csv, register_functions) \
    STEP(formats::html, register_functions) \
    STEP(formats::md, register_functions) \
    STEP(formats::msg, register_functions) \
    STEP(formats::eml, register_functions) \
    STEP(formats::odf, register_functions) \
    STEP(formats::json, register_functions) \
    STEP(formats::epub, register_functions) \
    STEP(formats::ipynb, register_functions) \
    STEP(formats::rtf, register_functions) \
    STEP(formats::pdf, register_functions) \
    STEP(formats::ppt, register_functions) \
    STEP(formats::pptx, register_functions) \
    STEP(formats::txt, register_functions) \
    STEP(formats::xlsx, register_functions) \
    STEP(dispatch_bytes, register_functions)

namespace brevora::py {

#define BREVORA_DECLARE_STEP(ns, fn) namespace ns { bool fn(Registrar& r); }
BREVORA_REGISTER_STEPS(BREVORA_DECLARE_STEP)
#undef BREVORA_DECLARE_STEP

}  // namespace brevora::py
