// A module with thread-local data of its own, which the tests load after their threads start: the
// C library makes its block on a thread's first use unless the thread was made ready.
thread_local char t_data[4096] = {1};

extern "C" char* thread_data_module_block() { return t_data; }
