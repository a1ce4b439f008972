#pragma once

// How the bodies of the four rate sources become rates: pure functions
// over the UTF-8 text of a body, apart from any fetching. A body that is
// not JSON, or JSON of another shape than its source's, gives no rates.

#include <optional>
#include <string_view>

#include "domain/entities/rates_snapshot.h"
#include "domain/failures.h"

namespace orvanta {

// A JSON value of a type the program does not expect where it has no way
// to go on: a defect of our reading of the source, not a network failure,
// so it is never retried.
class TypeFault : public ProgramDefect {
 public:
  using ProgramDefect::ProgramDefect;
};

// A number held in a JSON string: an optional sign, digits with an optional
// decimal point and fraction, an optional exponent; or "NaN" or "Infinity"
// after the sign. White space around it is ignored. Nothing when the text
// does not parse in full; never a failure.
std::optional<double> readNumberText(std::string_view text);

// "/v1/cotizaciones": "BCV" and "EUR" from the official entries of the
// list, in list order, the last of a currency winning and keeping its
// place. Throws TypeFault when an official entry's "moneda" is neither a
// string nor null.
RateTable readOfficialRates(std::string_view body);

// "/v1/dolares/paralelo": "MON" from its "promedio".
RateTable readParaleloRate(std::string_view body);

// A P2P price ("/api/binancep2p/<code>/VES/1"): `code`, from "ask" and
// "bid", each side standing in for the other where it is not positive.
RateTable readP2pRate(std::string_view body, std::string_view code);

}  // namespace orvanta
