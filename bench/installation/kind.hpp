// The launcher's side of the benchmark, run as a process of its own so that its peak memory
// and its threads are its own: `bench_installation --kind installieren|pruefen ...`. Prints
// one JSON line of figures on its standard output.
#pragma once

namespace bench {

int kind_main(int argc, char** argv);

}  // namespace bench
