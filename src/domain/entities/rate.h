#pragma once

namespace orvanta {

// One currency's rate in bolívares per unit. Only `mid` is used for
// conversion; `ask` and `bid` are carried along from the source.
struct Rate {
  double ask = 0;
  double bid = 0;
  double mid = 0;

  friend bool operator==(const Rate&, const Rate&) = default;
};

}  // namespace orvanta
