// The state one run of the program shares: its arguments, the files it works on, standard
// output and the one input stream. `main` creates it; tests may make their own.
#ifndef SHAR_RUN_RUN_STATE_H_
#define SHAR_RUN_RUN_STATE_H_

#include "filelist/arg_table.h"
#include "filelist/file_list.h"
#include "streams/block_writer.h"
#include "streams/input_stream.h"
#include "streams/output_stream.h"

struct RunState {
  ArgTable args;
  FileList files;
  OutputStream standard_output;
  InputStream input;
  // The thread that writes the streams' full blocks, started on the first.
  BlockWriter writer;
  // Standard output was closed when the program started: writing the archive there fails.
  bool output_closed = false;
};

#endif  // SHAR_RUN_RUN_STATE_H_
