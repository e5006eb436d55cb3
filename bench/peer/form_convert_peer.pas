{ The peer of bpres's conversions in the benchmark: Free Pascal's own
  conversion of a form stream to text and back, between memory streams,
  with the same file in and out as bpres has.

    form_convert_peer decompile|compile IN OUT }
program form_convert_peer;

{$mode objfpc}{$H+}

uses
  Classes, SysUtils;

var
  Input, Output: TMemoryStream;
begin
  if (ParamCount <> 3) or ((ParamStr(1) <> 'decompile') and (ParamStr(1) <> 'compile')) then
  begin
    WriteLn(StdErr, 'usage: form_convert_peer decompile|compile IN OUT');
    Halt(2);
  end;
  Input := TMemoryStream.Create;
  Output := TMemoryStream.Create;
  try
    Input.LoadFromFile(ParamStr(2));
    if ParamStr(1) = 'decompile' then
      ObjectBinaryToText(Input, Output)
    else
      ObjectTextToBinary(Input, Output);
    Output.SaveToFile(ParamStr(3));
  finally
    Output.Free;
    Input.Free;
  end;
end.
