// The help stream's requests: INTERFACE_HELP(operation, name = value, ...) read into a record of
// its operation and parameters, with help text made into a worksheet page. It reads DAGs over
// whichever storage the program links (the kernel's or the worksheet's).
#pragma once

#include <string>
#include <vector>

#include "kernel/core/dag.h"
#include "tty/help/helpdb.h"

struct HelpRequest {
  const char* operation = nullptr;
  std::vector<const char*> path_names;
  const char* helpfile = nullptr;
  std::string topic;
  bool has_topic = false;
  const char* browser = nullptr;
  const char* section = nullptr;
  const char* description = nullptr;
  std::string parent;
  bool has_parent = false;
  std::vector<HelpAlias> aliases;  // linked, opposite to the given order
  int active = 0;
  Dag text;                        // the EXPSEQ of TEXT(...), or null
  std::string page;                // the worksheet made from it
  bool has_page = false;
};

// Reads the request's arguments (an EXPSEQ) into r: null, or the error text of the request.
// The texts of r point into the DAG, which must outlive r; r is not copied once read (its
// aliases are linked to one another).
const char* help_parse_request(Dag arguments, HelpRequest& r);
