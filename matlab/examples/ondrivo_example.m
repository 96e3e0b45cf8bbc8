% ondrivo_example.m: libondrivo from MATLAB through loadlibrary, for two
% families, the cubic spline and RBF: create, fit, eval_many, last_error
% and destroy.
%
% Needs libondrivo.so and ondrivo.h, which `cmake --install build` puts under
% <prefix>/lib and <prefix>/include, and a C compiler that MATLAB supports for
% loadlibrary (see `mex -setup C`). Set prefix, then run the script.
%
% Types as MATLAB sees them: a handle is a voidPtr (isNull tells a refused
% create), const double* takes a double array, double* outputs go through a
% libpointer('doublePtr', ...), size_t takes a number, char* takes [] for
% NULL or a char buffer, returned as the second output of calllib.
%
% ondrivo_example.c beside this script makes the same calls in the same
% order; the project's tests run it and compare its output with the Output
% block at the end of this file.

prefix = '/usr/local';
lib = 'ondrivo';
if ~libisloaded(lib)
    loadlibrary(fullfile(prefix, 'lib', 'libondrivo.so'), fullfile(prefix, 'include', 'ondrivo.h'), 'alias', lib);
end

x = [0 1 2 3 4];
y = x .^ 3;
queries = [0.5 1.5 2.5];
values = libpointer('doublePtr', zeros(size(queries)));

% Cubic spline through y = x^3; not-a-knot ends reproduce the cubic.
spline = calllib(lib, 'ondrivo_cubic_spline_create');
status = calllib(lib, 'ondrivo_cubic_spline_fit', spline, x, numel(x), y, numel(y));
fprintf('cubic_spline fit: status %d\n', status);
status = calllib(lib, 'ondrivo_cubic_spline_eval_many', spline, queries, numel(queries), values);
fprintf('cubic_spline eval_many: status %d\n', status);
fprintf('  f(%g) = %.10g\n', [queries; values.Value]);

% A refused fit: x must increase. Ask for the size, then the text.
status = calllib(lib, 'ondrivo_cubic_spline_fit', spline, fliplr(x), numel(x), y, numel(y));
needed = calllib(lib, 'ondrivo_last_error', [], 0);
[~, text] = calllib(lib, 'ondrivo_last_error', blanks(double(needed)), needed);
fprintf('cubic_spline fit of decreasing x: status %d, %s\n', status, text);
calllib(lib, 'ondrivo_cubic_spline_destroy', spline);

% RBF: a kernel number that does not exist gives no handle.
refused = calllib(lib, 'ondrivo_rbf_create', 7, 1.0);
needed = calllib(lib, 'ondrivo_rbf_last_error', [], 0);
[~, text] = calllib(lib, 'ondrivo_rbf_last_error', blanks(double(needed)), needed);
fprintf('rbf create with kernel 7: null %d, %s\n', isNull(refused), text);

% The gaussian kernel (0) with epsilon 1.5.
rbf = calllib(lib, 'ondrivo_rbf_create', 0, 1.5);
status = calllib(lib, 'ondrivo_rbf_fit', rbf, x, numel(x), y, numel(y));
fprintf('rbf fit: status %d\n', status);
status = calllib(lib, 'ondrivo_rbf_eval_many', rbf, queries, numel(queries), values);
fprintf('rbf eval_many: status %d\n', status);
fprintf('  f(%g) = %.10g\n', [queries; values.Value]);
calllib(lib, 'ondrivo_rbf_destroy', rbf);

unloadlibrary(lib);

% Output:
%   cubic_spline fit: status 0
%   cubic_spline eval_many: status 0
%     f(0.5) = 0.125
%     f(1.5) = 3.375
%     f(2.5) = 15.625
%   cubic_spline fit of decreasing x: status -1, x values must be strictly increasing
%   rbf create with kernel 7: null 1, Unknown kernel id
%   rbf fit: status 0
%   rbf eval_many: status 0
%     f(0.5) = 0.2326147772
%     f(1.5) = 3.682779838
%     f(2.5) = 15.0470658
