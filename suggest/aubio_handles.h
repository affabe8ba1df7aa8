// aubio's objects, each with one owner: a std::unique_ptr whose deleter is
// aubio's own del_ function, so that none leaks or is freed twice.
//
// aubio's FFT runs on FFTW3 (Debian's build), and aubio makes FFTW's plans
// under a lock of its own, so analysers may be made on several threads.
#pragma once

#define AUBIO_UNSTABLE 1  // the peak picker and the beat tracker's own interface
#include <aubio/aubio.h>
#undef AUBIO_UNSTABLE

#include <memory>

namespace suggest {

template <typename Object, void (*Delete)(Object*)>
struct AubioDeleter {
  void operator()(Object* object) const { Delete(object); }
};

template <typename Object, void (*Delete)(Object*)>
using AubioHandle = std::unique_ptr<Object, AubioDeleter<Object, Delete>>;

using FloatVector = AubioHandle<fvec_t, del_fvec>;
using Spectrum = AubioHandle<cvec_t, del_cvec>;
using FloatMatrix = AubioHandle<fmat_t, del_fmat>;
using Fft = AubioHandle<aubio_fft_t, del_aubio_fft>;
using FilterBank = AubioHandle<aubio_filterbank_t, del_aubio_filterbank>;
using SpectralDescription = AubioHandle<aubio_specdesc_t, del_aubio_specdesc>;
using PeakPicker = AubioHandle<aubio_peakpicker_t, del_aubio_peakpicker>;
using BeatTracker = AubioHandle<aubio_beattracking_t, del_aubio_beattracking>;

}  // namespace suggest
