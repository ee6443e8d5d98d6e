// The register functions of every format's binding file, called by the module's start-up.
#pragma once

#include "binding.h"

namespace brevora::py {

namespace extensions::docx::chunkers {
bool register_functions(Registrar& r);
bool register_images(Registrar& r);
bool register_markdown(Registrar& r);  // docx_to_markdown, docx_to_markdown_with_images
}

namespace extensions::doc::chunkers {
bool register_functions(Registrar& r);
bool register_images(Registrar& r);    // chunk_doc_{mode}_with_images
bool register_markdown(Registrar& r);  // doc_to_markdown, doc_to_markdown_with_images
}

namespace extensions::csv::chunkers {
bool register_functions(Registrar& r);
}

namespace extensions::html {
bool register_functions(Registrar& r);
}

namespace extensions::md::chunkers {
bool register_functions(Registrar& r);
}

namespace extensions::msg {
bool register_functions(Registrar& r);
}

namespace extensions::eml {
bool register_functions(Registrar& r);
}

namespace extensions::odf {
bool register_functions(Registrar& r);
}

namespace extensions::json::chunkers {
bool register_functions(Registrar& r);
}

namespace extensions::epub {
bool register_functions(Registrar& r);
}

namespace extensions::ipynb {
bool register_functions(Registrar& r);
}

namespace extensions::rtf::chunkers {
bool register_functions(Registrar& r);
}

namespace extensions::pdf {
bool register_functions(Registrar& r);
}

namespace extensions::ppt {
bool register_functions(Registrar& r);
}

namespace extensions::pptx {
bool register_functions(Registrar& r);  // chunk_pptx, stream_pptx_chunks, PptxStreamIterator, ...
}

namespace extensions::txt::chunkers {
bool register_functions(Registrar& r);
}

namespace extensions::xlsx::chunkers {
bool register_functions(Registrar& r);
}

namespace dispatch_bytes {
bool register_functions(Registrar& r);
}

}  // namespace brevora::py
