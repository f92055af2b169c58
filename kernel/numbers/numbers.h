// The kernel's numbers: integers, long multiplication, rationals, the IEEE environment.
#pragma once

#include "kernel/numbers/ieee.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/longmul.h"
#include "kernel/numbers/rational.h"
