#include "output/catchment_grid.h"

#include <algorithm>
#include <unordered_map>

namespace tarnwick {

CatchmentGrid::CatchmentGrid(GridKind kind, const std::vector<int64_t>& cell_ids)
    : kind_(kind), slots_(ShapeOf(kind).Cells(), 0) {
  // Slots in the order the IDs are first met, then renumbered in ID order.
  // Neighbouring cells mostly share their catchment, so the last ID is
  // remembered and the map is asked only where it changes.
  std::unordered_map<int64_t, uint32_t> slot_of;
  std::vector<int64_t> met;
  int64_t last_id = 0;
  uint32_t last_slot = 0;
  const size_t cells = std::min(slots_.size(), cell_ids.size());
  for (size_t n = 0; n < cells; ++n) {
    const int64_t id = cell_ids[n];
    if (id == 0) continue;
    if (id != last_id) {
      const auto [it, added] = slot_of.try_emplace(id, static_cast<uint32_t>(met.size() + 1));
      if (added) met.push_back(id);
      last_id = id;
      last_slot = it->second;
    }
    slots_[n] = last_slot;
  }
  ids_ = met;
  std::sort(ids_.begin(), ids_.end());
  std::vector<uint32_t> renumbered(met.size() + 1, 0);
  for (size_t i = 0; i < met.size(); ++i) {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), met[i]) - ids_.begin();
    renumbered[i + 1] = static_cast<uint32_t>(at + 1);
  }
  cell_counts_.assign(ids_.size(), 0);
  for (size_t n = 0; n < slots_.size(); ++n) {
    const uint32_t slot = slots_[n] = renumbered[slots_[n]];
    if (slot == 0) continue;
    ++cell_counts_[slot - 1];
    if (!runs_.empty() && runs_.back().slot == slot - 1 &&
        runs_.back().start + runs_.back().length == n) {
      ++runs_.back().length;
    } else {
      runs_.push_back({static_cast<uint32_t>(n), 1, slot - 1});
    }
  }
}

}  // namespace tarnwick
