#pragma once

#include <optional>
#include <utility>

// Result of one server query: (players, maxplayers), or nothing when the query failed.
using ServerStatus = std::optional<std::pair<int, int>>;
