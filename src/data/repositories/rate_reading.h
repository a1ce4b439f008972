#pragma once

// How the bodies of the four rate sources become rates: pure functions
// over the UTF-8 text of a body, apart from any fetching. A body that is
// not JSON, or JSON of another shape than its source's, gives no rates.
//
// Every rate carries its time (rate.h). Each reader is given when the
// body was received: a rate whose source gives no time, an empty one or
// one that does not read (time_reading.h) takes that instead, marked
// `received`, and is kept all the same. A rate of zero or less, or not a
// number, or infinite (as a figure beyond the double range reads), is never
// a rate: the reader leaves its code out.

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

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
// place (an entry without a known rate wins nothing). Throws TypeFault
// when an official entry's "moneda" is neither a string nor null. Each
// entry's time is its "fechaActualizacion", the central bank's value date
// (RateTimeKind::valueDate), an ISO 8601 string.
RateTable readOfficialRates(std::string_view body, Rate::Time receivedAt);

// "/v1/dolares/paralelo": "MON" from its "promedio", at its
// "fechaActualizacion", when the service last read it
// (RateTimeKind::sourceUpdate), an ISO 8601 string.
RateTable readParaleloRate(std::string_view body, Rate::Time receivedAt);

// A P2P price ("/api/binancep2p/<code>/VES/1"): `code`, from "ask" and
// "bid", each side standing in for the other where it is not a positive
// finite number; no rate when neither side is. Its time is "time", Unix seconds as a number
// or a string holding one (RateTimeKind::sourceUpdate).
RateTable readP2pRate(std::string_view body, std::string_view code, Rate::Time receivedAt);

// A history route of the official/parallel rate service
// ("/v1/historicos/dolares/oficial", ".../euros/oficial",
// ".../dolares/paralelo", or one day of an official one,
// ".../oficial/YYYY/MM/DD"): a JSON array of entries, or a single entry,
// each {"fuente", "compra", "venta", "promedio", "fecha"}. One rate per
// entry whose "fuente" is `fuente` and whose "promedio" is a known rate,
// in the order of the body: its time is the day "fecha" names
// ("YYYY-MM-DD", readIsoDate) at midnight in Caracas, a value date
// (RateTimeKind::valueDate); an entry whose "fecha" does not read is left
// out, as there is no day to keep it under. Never throws.
std::vector<Rate> readRateHistory(std::string_view body, std::string_view fuente, Rate::Time receivedAt);

}  // namespace orvanta
