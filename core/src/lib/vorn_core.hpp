// Everything the parser offers, in one include.
#pragma once

#include "lines.hpp"
#include "parse.hpp"
#include "scan.hpp"
#include "source_range.hpp"
#include "span_reader.hpp"
#include "utf8.hpp"
#include "vobj.hpp"
