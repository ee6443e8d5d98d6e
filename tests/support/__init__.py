"""Builders of the test documents (exact bytes for the edge cases no real program writes), shared
by the tests, the benchmarks and the fuzz seed scripts; the committed documents are in fixtures/."""
