"""What the tests share besides pytest fixtures: builders of test documents (exact bytes for the edge
cases no real program writes), also used by the benchmarks and the fuzz seed scripts, the JSON
reader's oracle and the Ctrl-C child runner. The committed documents are in fixtures/."""
