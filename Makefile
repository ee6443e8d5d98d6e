# make demo  - set up, build, and chunk a sample text file
# make module - build the extension module alone in build-dev (the quick loop; no tests, no fuzz targets)
# make test  - set up, build, and run the whole test suite (pytest on the release module; C++ unit
#              tests, fuzz replays and pytest under AddressSanitizer and UBSan)
# make ci    - what CI runs: the test suite and the other Python versions
# make cpp-test - the C++ tests and fuzz replays on the release build (build-dev)
# make wheel - a self-contained manylinux wheel in dist/, checked under Python 3.9 and 3.13
# make fuzz-build, make fuzz TARGET=<name> FUZZ_TIME=<seconds> - libFuzzer with clang (fuzz/README.md)

# The Python every target uses: one given as PYTHON=..., else a virtual environment's python3 already
# first on PATH, else the project's own environment .venv, which tools/setup.sh makes with python3 -m venv
# (Debian's python3 refuses pip installs into itself).
VENV ?= .venv
ifndef PYTHON
PYTHON := $(shell python3 -c 'import sys; print(sys.executable if sys.prefix != sys.base_prefix else "")' 2>/dev/null)
ifeq ($(PYTHON),)
PYTHON := $(CURDIR)/$(VENV)/bin/python
endif
endif
# The environment's tools (CMake among them, see tools/setup.sh) come first.
export PATH := $(if $(findstring /,$(PYTHON)),$(dir $(PYTHON)):)$(PATH)
JOBS ?= $(shell nproc)
# The Python suite runs in parallel worker processes (pytest-xdist), one per core.
PYTEST_ARGS ?= -q -p no:cacheprovider -n $(JOBS)
BUILD ?= build-dev
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 600
SCALAR_KERNELS ?= OFF
SAMPLE ?= examples/sample.txt

.PHONY: setup build module demo test cpp-test py-test asan pyversions ci wheel bench bench-real fuzz-build fuzz-replay fuzz clean

setup:
	@PYTHON=$(PYTHON) VENV=$(CURDIR)/$(VENV) bash tools/setup.sh

# Line tables (-g1) are what a profile or a backtrace reads; full debug information made every
# compile a third slower. Reconfigure with -g for a debugger session that needs local variables.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DBREVORA_DEVELOPER=ON -DPython_EXECUTABLE=$$(command -v $(PYTHON))

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The core and the extension module only (PYTHONPATH=build-dev/python), without the C++ tests and
# the fuzz replays, which `make build` adds.
module: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target _native

# Prints how long the build took, the figure the README gives.
demo: setup
	@start=$$(date +%s); CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PYTHON) -m pip install -q . && \
	  echo "demo: built and installed in $$(( ($$(date +%s) - start + 30) / 60 )) min with $(JOBS) jobs"
	cd /tmp && $(PYTHON) $(CURDIR)/examples/chunk_file.py $(CURDIR)/$(SAMPLE)

cpp-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

py-test: module
	cd tests && PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) -m pytest $(PYTEST_ARGS) .

# The Python suite against the release module, then the C++ tests, the fuzz replays, the byte
# kernels' scalar twins and the Python suite again under the sanitizers. The C++ tests run in the
# sanitizer build only: a release run of them checks nothing the sanitizers' run does not, and
# compiling them twice was a fifth of a cold two-core CI run (`make cpp-test` runs them in build-dev).
test: py-test asan

# C++ tests, fuzz replays and the Python suite, all under AddressSanitizer and UBSan (the C++ tests
# in a few processes, tools/gtest_shards.sh, rather than one each as ctest runs them). The core is
# built at -Og: the hostile-input tests run two to three times faster than at -O0, and it compiles
# in two thirds of -O1's time while the tests run about two fifths longer, which on a cold two-core
# CI run still saves minutes; every check stays. Line tables (-g1) are all a sanitizer's report needs, and build a quarter faster
# than full debug information.
asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -Og" \
	      -DBREVORA_SANITIZE=ON -DBREVORA_DEVELOPER=ON -DBREVORA_SCALAR_KERNELS=$(SCALAR_KERNELS) \
	      -DPython_EXECUTABLE=$$(command -v $(PYTHON))
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE gtest
	ASAN_OPTIONS=detect_leaks=0 bash tools/gtest_shards.sh $(JOBS) $(ASAN_BUILD)/library/tests/brevora_tests \
	  $(ASAN_BUILD)/library/tests/brevora_kernel_twins
	cd tests && LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  PYTHONPATH=$(CURDIR)/$(ASAN_BUILD)/python $(PYTHON) -m pytest $(PYTEST_ARGS) .

# The abi3 module built once imports and passes the suite under the oldest and newest Pythons.
pyversions: module
	bash tools/check_pythons.sh $(CURDIR)/$(BUILD)/python $(JOBS)

ci: test pyversions

# Built, repaired and checked outside CI (it compiles the whole core again with the release flags).
wheel: setup
	$(PYTHON) tools/build_wheel.py --jobs $(JOBS)

# Every format's bench in one run; each records its ratio figures to BENCH_SUMMARY, printed as one table last.
bench: export BENCH_SUMMARY = $(CURDIR)/$(BUILD)/bench-summary.jsonl
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target pkg_bench mime_parse
	rm -f $(BENCH_SUMMARY)
	$(BUILD)/bench/pkg_bench
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/bench.py
	$(BUILD)/bench/mime_parse
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/docx_bench.py --floor $(BUILD)/bench/pkg_bench
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/pdf_images_bench.py
	$(PYTHON) -m pip install -q -r bench/requirements-peers.txt
	# pandoc and LibreOffice write the books, documents, workbooks and decks the benches from here on
	# read (cached), and LibreOffice is timed as a converter: Writer, Calc and Impress, each a
	# package of its own, and soffice with one of them alone writes nothing for the others' files.
	command -v pandoc >/dev/null || apt-get install -y -q pandoc
	dpkg -s libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui >/dev/null 2>&1 || \
	  apt-get install -y -q libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/pdf_real_bench.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/pptx_bench.py --floor $(BUILD)/bench/pkg_bench
	command -v catdoc >/dev/null && command -v antiword >/dev/null || apt-get install -y -q catdoc antiword
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/doc_bench.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/odf_bench.py --floor $(BUILD)/bench/pkg_bench
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/epub_bench.py --pkg-bench $(BUILD)/bench/pkg_bench
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/eml_bench.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/msg_bench.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/xlsx_bench.py --floor $(BUILD)/bench/pkg_bench
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/xls_bench.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/xlsx_images_bench.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/ppt_bench.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/legacy_pictures_bench.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/bench_ipynb.py
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/bench_json.py
	@$(PYTHON) bench/summary.py $(BENCH_SUMMARY)

# Real documentation from Debian's packages (fetched into ~/.cache, nothing installed) against the
# Python splitters a user would compare; pip-installs those splitters when missing.
bench-real: build
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) bench/real_text.py

# Fuzz targets linked with libFuzzer under ASan and UBSan; only the core and the targets. Line tables
# are enough for a crash's stack.
fuzz-build: setup
	@# clang and its libFuzzer runtime serve fuzzing sessions alone, so the ordinary set-up leaves them out
	dpkg -s clang libclang-rt-14-dev >/dev/null 2>&1 || apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
	      -DBREVORA_LIBFUZZER=ON -DBREVORA_SANITIZE=ON -DBREVORA_BUILD_MODULE=OFF -DBREVORA_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every corpus run once through the libFuzzer targets: under ASan and UBSan with the vector kernels,
# which the sanitizer run above builds as their scalar twins.
fuzz-replay: fuzz-build
	@for corpus in fuzz/corpus/*/; do \
	  name=$$(basename $$corpus); \
	  find $$corpus -type f -print0 | xargs -0 -r $(FUZZ_BUILD)/fuzz/fuzz_$$name -runs=0 >/dev/null 2>$(FUZZ_BUILD)/replay-$$name.log \
	    || { cat $(FUZZ_BUILD)/replay-$$name.log; echo "fuzz-replay: $$name failed"; exit 1; }; \
	done; echo "fuzz-replay: every corpus passed"

fuzz: fuzz-build
	@test -n "$(TARGET)" || { echo "usage: make fuzz TARGET=<name> [FUZZ_TIME=600]"; exit 2; }
	mkdir -p fuzz/out/$(TARGET) fuzz/out/artifacts/$(TARGET)
	ASAN_OPTIONS=detect_leaks=0 $(FUZZ_BUILD)/fuzz/fuzz_$(TARGET) fuzz/out/$(TARGET) fuzz/corpus/$(TARGET) \
	  -max_total_time=$(FUZZ_TIME) -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
	  -artifact_prefix=fuzz/out/artifacts/$(TARGET)/

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build build-wheel
